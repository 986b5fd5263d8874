#!/usr/bin/python3
# Reads a dBASE table by its file format alone and prints it as JSON:
# {"ldid": n, "updated": "YYYY-MM-DD", "fields": [[name, type, width, decimals]],
#  "rows": [[text...]]}
import json
import struct
import sys


def main():
    with open(sys.argv[1], "rb") as file:
        data = file.read()
    records, header_size, record_size = struct.unpack("<IHH", data[4:12])
    fields = []
    at = 32
    while data[at] != 0x0D:
        name = data[at:at + 11].split(b"\0")[0].decode("cp1251")
        fields.append([name, chr(data[at + 11]), data[at + 16], data[at + 17]])
        at += 32
    rows = []
    for r in range(records):
        record = data[header_size + r * record_size:header_size + (r + 1) * record_size]
        if record[0:1] == b"*":
            continue
        row = []
        offset = 1
        for field in fields:
            row.append(record[offset:offset + field[2]].decode("cp1251").strip())
            offset += field[2]
        rows.append(row)
    updated = "%04d-%02d-%02d" % (1900 + data[1], data[2], data[3])
    print(json.dumps({"ldid": data[29], "updated": updated, "fields": fields, "rows": rows}))


if __name__ == "__main__":
    main()
