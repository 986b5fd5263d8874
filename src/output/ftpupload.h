#pragma once
// One file upload to an FTP server over libcurl. The password goes to libcurl by
// itself, never into the URL, and is blanked out of every error text.

#include <QString>

class BAFTPTransferer {
public:
    // Uploads m_strLocalFile as m_strRemoteFile into the login's current folder. False,
    // with m_strError set, on failure.
    bool Upload();

    QString m_strServer;      // "host" or "host:port", port 21 by default
    QString m_strRemoteFile;  // a bare file name
    QString m_strLocalFile;
    QString m_strUserName;    // empty: anonymous
    QString m_strPassword;
    bool m_bBinary = true;    // false: ASCII transfer (TYPE A)
    bool m_bPassive = true;   // false: active mode, the server connects back
    QString m_strError;       // the last failure, on one line

private:
    // m_strError := `message` with "%1" replaced by `errorText`, line breaks removed.
    void HandleError(const QString& message, const QString& errorText);
};
