"""SMTP server for the tests: prints its port, then stores every mail it accepts as
mailN.eml and mailN.json (envelope, headers and MIME structure as Python's email
package reads them) in the folder given as its argument. Ends when its standard
input closes, so it never outlives the test process."""
import asyncio
import hashlib
import json
import os
import sys
import threading
from email import message_from_bytes, policy

from aiosmtpd.smtp import SMTP


def describe(part):
    d = {
        "type": part.get_content_type(),
        "charset": part.get_param("charset"),
        "cid": part.get("Content-ID"),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
    }
    if part.is_multipart():
        d["parts"] = [describe(p) for p in part.get_payload()]
    else:
        payload = part.get_payload(decode=True) or b""
        d["size"] = len(payload)
        d["sha256"] = hashlib.sha256(payload).hexdigest()
        if part.get_content_maintype() == "text":
            d["text"] = payload.decode(part.get_content_charset() or "ascii")
    return d


class Handler:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "mail%d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        parsed = message_from_bytes(raw, policy=policy.default)
        plain = message_from_bytes(raw, policy=policy.compat32)
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "header_names": list(plain.keys()),
            "raw_subject": plain.get("Subject"),
            "subject": str(parsed["Subject"]),
            "from": [a.addr_spec for a in parsed["From"].addresses] if parsed["From"] else [],
            "to": [a.addr_spec for a in parsed["To"].addresses] if parsed["To"] else [],
            "cc": [a.addr_spec for a in parsed["Cc"].addresses] if parsed["Cc"] else [],
            "to_names": [a.display_name for a in parsed["To"].addresses] if parsed["To"] else [],
            "defects": [str(d) for p in parsed.walk() for d in p.defects],
            "body": describe(parsed),
        }
        with open(base + ".tmp", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        os.rename(base + ".tmp", base + ".json")
        return "250 OK"


async def main(folder):
    loop = asyncio.get_running_loop()
    handler = Handler(folder)
    server = await loop.create_server(lambda: SMTP(handler), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.Future()


def watch_stdin():
    sys.stdin.read()
    os._exit(0)


threading.Thread(target=watch_stdin, daemon=True).start()
asyncio.run(main(sys.argv[1]))
