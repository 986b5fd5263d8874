/*
 * XmlaServer writes the embedded Python server into its temporary folder, starts it with python3
 * and takes its port from the first line the script prints. Two files in that folder link them:
 * rules.json, which SetRules rewrites and the script rereads on every POST, and requests.log, to
 * which the script appends one JSON line per request and which Requests parses. FullListener
 * stands apart, holding a loopback listener whose queue its own pending connection fills.
 */
#include "support/xmlaserver.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// One thread per connection, so a delayed or endless answer holds back no other. Each POST is
// logged first, then answered by the first rule whose match occurs in the body, or with 500 and
// "no rule". A basic or digest rule answers 401 with a challenge until the Authorization header
// proves its user and password. Then, after delay seconds, a file wins over an endless stream,
// which wins over the plain answer. Port 0 lets the system choose, and the port is printed flushed
// so Start reads it at once.
const char kScript[] = R"PY(
import hashlib, http.server, json, re, socketserver, ssl, sys, time

rules_path, log_path = sys.argv[1], sys.argv[2]

def md5(text):
    return hashlib.md5(text.encode()).hexdigest()

def digest_ok(header, rule, method):
    fields = dict((k, a or b) for k, a, b in re.findall(r'(\w+)=(?:"([^"]*)"|([^,\s]*))', header))
    if fields.get("username") != rule["user"]:
        return False
    ha1 = md5("%s:xmla:%s" % (rule["user"], rule["password"]))
    ha2 = md5("%s:%s" % (method, fields.get("uri", "")))
    expected = md5(":".join([ha1, fields.get("nonce", ""), fields.get("nc", ""), fields.get("cnonce", ""),
                             fields.get("qop", ""), ha2]))
    return fields.get("response") == expected

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode("utf-8")
        auth = self.headers.get("Authorization", "")
        with open(log_path, "a") as log:
            log.write(json.dumps({"action": self.headers.get("SOAPAction", ""), "auth": auth, "body": body}) + "\n")
        with open(rules_path) as f:
            rules = json.load(f)
        rule = next((r for r in rules if r["match"] in body), None)
        if rule is None:
            return self.answer(500, b"no rule")
        if rule["auth"] == "basic":
            import base64
            wanted = "Basic " + base64.b64encode(("%s:%s" % (rule["user"], rule["password"])).encode()).decode()
            if auth != wanted:
                return self.answer(401, b"", [("WWW-Authenticate", 'Basic realm="xmla"')])
        elif rule["auth"] == "digest":
            if not auth.startswith("Digest ") or not digest_ok(auth, rule, "POST"):
                return self.answer(401, b"", [("WWW-Authenticate",
                                               'Digest realm="xmla", qop="auth", nonce="5a1e7", algorithm=MD5')])
        time.sleep(rule["delay"])
        if rule["file"]:
            return self.answer_file(rule["status"], rule["file"])
        if rule["endless"]:
            return self.answer_endlessly(rule["status"], rule["answer"].encode("utf-8"),
                                         rule["endless"].encode("utf-8"))
        self.answer(rule["status"], rule["answer"].encode("utf-8"))

    def answer_endlessly(self, status, start, filler):
        # No length: the answer goes on until the client hangs up.
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Connection", "close")
        self.end_headers()
        block = filler * max(1, 65536 // len(filler))
        try:
            self.wfile.write(start)
            while True:
                self.wfile.write(block)
        except OSError:
            self.close_connection = True

    def answer_file(self, status, path):
        with open(path, "rb") as f:
            f.seek(0, 2)
            size = f.tell()
            f.seek(0)
            self.send_response(status)
            self.send_header("Content-Type", "text/xml; charset=utf-8")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                while True:
                    block = f.read(1 << 20)
                    if not block:
                        break
                    self.wfile.write(block)
            except OSError:
                self.close_connection = True

    def answer(self, status, body, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, address):
        pass

server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

int loopbackSocket(sockaddr_in* address)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    *address = sockaddr_in{};
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd;
}
}

// The script serves until killed; the wait keeps it from outliving this object.
XmlaServer::~XmlaServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XmlaServer::Start(bool tls)
{
    m_bTls = tls;
    const QString script = m_dir.filePath("xmlaserver.py");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(kScript) < 0) {
        m_strError = "cannot write " + script;
        return false;
    }
    file.close();
    // Gives the first request an empty rule list, answered 500 "no rule", rather than a missing
    // rules.json.
    SetRules({});
    // The script switches to TLS only when it also gets the certificate and key appended below.
    QStringList arguments{script, m_dir.filePath("rules.json"), m_dir.filePath("requests.log")};
    if (tls) {
        const QString cert = m_dir.filePath("cert.pem"), key = m_dir.filePath("key.pem");
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                  "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                                  "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            m_strError = "openssl: " + QString::fromUtf8(openssl.readAllStandardError());
            return false;
        }
        arguments << cert << key;
    }
    // The server is local whatever proxy the environment names.
    qputenv("no_proxy", "127.0.0.1");
    m_process.start("/usr/bin/python3", arguments);
    if (!m_process.waitForStarted(10000)) {
        m_strError = "cannot start /usr/bin/python3: " + m_process.errorString();
        return false;
    }
    // Waits ten seconds at a time for the first full line; it also stops when a wait times out or
    // python exits.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    // No line or a non-numeric one, such as a traceback, gives 0, so Start fails with python's
    // stderr.
    m_nPort = m_process.readLine().trimmed().toInt();
    if (m_nPort <= 0)
        m_strError = "the server did not start: " + QString::fromUtf8(m_process.readAllStandardError());
    return m_nPort > 0;
}

QString XmlaServer::Url() const
{
    return QStringLiteral("%1://127.0.0.1:%2/xmla").arg(m_bTls ? "https" : "http").arg(m_nPort);
}

// The list order is the order of matching, and the next request already sees it. Byte fields go as
// UTF-8 text, since JSON holds none, and the script encodes them back.
void XmlaServer::SetRules(const QList<Rule>& rules)
{
    QJsonArray list;
    for (const Rule& rule : rules)
        list.append(QJsonObject{{"match", rule.match},
                                {"answer", QString::fromUtf8(rule.answer)},
                                {"status", rule.status},
                                {"delay", rule.delay},
                                {"auth", rule.auth},
                                {"user", rule.user},
                                {"password", rule.password},
                                {"endless", QString::fromUtf8(rule.endless)},
                                {"file", rule.file}});
    QFile file(m_dir.filePath("rules.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(list).toJson());
}

// Every request since Start is listed on each call, not only new ones. The empty text after the
// last newline parses to an empty object and is skipped.
QList<XmlaServer::Request> XmlaServer::Requests() const
{
    QList<Request> requests;
    QFile file(m_dir.filePath("requests.log"));
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (!entry.isEmpty())
            requests.append({entry["action"].toString(), entry["auth"].toString(), entry["body"].toString()});
    }
    return requests;
}

// Binds port 0 with a backlog of 0 and reads the chosen port into `address` for the filler to
// connect to; any failure leaves the port 0.
FullListener::FullListener()
{
    sockaddr_in address;
    m_fd = loopbackSocket(&address);
    socklen_t length = sizeof address;
    if (m_fd < 0 || bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_fd, 0) != 0 || getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // One waiting connection fills a queue of length 0.
    sockaddr_in unused;
    m_filler = loopbackSocket(&unused);
    if (m_filler < 0)
        return;
    // Non-blocking, so connect returns at once while the handshake goes on; its in-progress result
    // is expected and not checked.
    fcntl(m_filler, F_SETFL, O_NONBLOCK);
    connect(m_filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Writable means the connection completed and sits in the queue; only then, within 5 s, is the
    // port set.
    pollfd connected{m_filler, POLLOUT, 0};
    if (poll(&connected, 1, 5000) == 1)
        m_nPort = ntohs(address.sin_port);
}

FullListener::~FullListener()
{
    // -1 marks a socket that was never made.
    for (int fd : {m_filler, m_fd}) {
        if (fd >= 0)
            close(fd);
    }
}
