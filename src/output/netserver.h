#pragma once
// Server texts of the mail and upload steps, and the one-time set-up of libcurl.

#include <QString>

// "host" or "host:port" (an IPv6 address in brackets) as the authority of a URL, with
// `defaultPort` when none is given; empty when the text is not such a server name, so
// that nothing from a document can change the rest of the URL.
QString ServerAuthority(const QString& server, int defaultPort);

// libcurl's global set-up, done once before the first transfer.
void InitCurl();

// The options every transfer shares: errors into `errorBuffer` (CURL_ERROR_SIZE bytes),
// no signals, and time limits so a server that stops answering cannot hold a run.
void SetCommonTransferOptions(void* curl, char* errorBuffer);
