#pragma once
// A second user of the machine, made for a test (useradd, as root) and removed after it,
// so that a link it makes is another user's as the kernel sees it.

#include <QString>

class OtherUser {
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool Made() const { return m_made; }
    QString Error() const { return m_error; }
    // The link `at` -> `to`, made by this user.
    bool Link(const QString& to, const QString& at);

private:
    QString m_name;
    QString m_error;
    bool m_made = false;
};
