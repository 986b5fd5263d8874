"""A listener that speaks just enough of the PostgreSQL protocol to record what a
client sends: prints its port, then appends every byte each connection sends to
received.bin in the folder given as its first argument. With "tls" as the second
argument it agrees to TLS (so that a client sets up its keys and certificates) and
then closes; otherwise it declines TLS, reads the start-up packet, asks for the
password in clear, reads it and refuses the login. Ends when its standard input
closes."""
import os
import socket
import struct
import sys
import threading

root = sys.argv[1]
agree_tls = len(sys.argv) > 2 and sys.argv[2] == "tls"
lock = threading.Lock()


def record(data):
    with lock, open(os.path.join(root, "received.bin"), "ab") as f:
        f.write(data)


def read_exactly(conn, size):
    data = b""
    while len(data) < size:
        chunk = conn.recv(size - len(data))
        if not chunk:
            break
        data += chunk
    record(data)
    return data


def read_packet(conn, typed):
    """The body of the next message; None when the client went away."""
    head = read_exactly(conn, 5 if typed else 4)
    if len(head) < (5 if typed else 4):
        return None
    length = struct.unpack("!I", head[-4:])[0]
    return read_exactly(conn, max(0, min(length, 65536) - 4))


def serve(conn):
    with conn:
        while True:
            body = read_packet(conn, False)
            if body is None or len(body) < 4:
                return
            code = struct.unpack("!I", body[:4])[0]
            if code in (80877103, 80877104):  # TLS or GSS encryption request
                if agree_tls and code == 80877103:
                    conn.sendall(b"S")
                    record(conn.recv(65536))
                    return
                conn.sendall(b"N")
                continue
            break
        conn.sendall(b"R" + struct.pack("!II", 8, 3))  # the password in clear
        read_packet(conn, True)
        message = b"SFATAL\0C28P01\0Mrecorded\0\0"
        conn.sendall(b"E" + struct.pack("!I", len(message) + 4) + message)


server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
print(server.getsockname()[1], flush=True)


def accept():
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()
sys.stdin.read()
