"""FTP server for the tests: prints its port, then serves the folder given as its first
argument. The user named by the second and third arguments (name, password) logs into
"user/", anonymous logins into "anon/". Every command is appended to commands.log
(the argument of PASS left out). Ends when its standard input closes."""
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, user, password = sys.argv[1], sys.argv[2], sys.argv[3]
for sub in ("user", "anon"):
    os.makedirs(os.path.join(root, sub), exist_ok=True)

authorizer = DummyAuthorizer()
authorizer.add_user(user, password, os.path.join(root, "user"), perm="elradfmw")
authorizer.add_anonymous(os.path.join(root, "anon"), perm="elradfmw")


class Handler(FTPHandler):
    def pre_process_command(self, line, cmd, arg):
        with open(os.path.join(root, "commands.log"), "a") as f:
            f.write(cmd if cmd == "PASS" else "%s %s" % (cmd, arg or ""))
            f.write("\n")
        return super().pre_process_command(line, cmd, arg)


Handler.authorizer = authorizer
Handler.auth_failed_timeout = 0.1
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.socket.getsockname()[1], flush=True)


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
server.serve_forever()
