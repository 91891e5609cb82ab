#!/usr/bin/env python3
"""A throw-away RFC 3161 time-stamp server for the signing tests, on the
loopback address only: each request is answered by "openssl ts -reply" with
the authority that FOLDER/tsa.cnf describes. The port it listens on is
written to PORT_FILE once it listens. It ends when its parent does, or after
a few minutes at most.

    timestamp_server.py FOLDER PORT_FILE
"""
import http.server
import os
import subprocess
import sys
import time

folder, port_file = sys.argv[1], sys.argv[2]


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = os.path.join(folder, "query.tsq")
        reply = os.path.join(folder, "reply.tsr")
        with open(query, "wb") as f:
            f.write(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
        answered = subprocess.run(
            ["openssl", "ts", "-reply", "-config", os.path.join(folder, "tsa.cnf"),
             "-queryfile", query, "-out", reply],
            cwd=folder, capture_output=True)
        if answered.returncode != 0:
            self.send_error(500, answered.stderr.decode(errors="replace")[:200])
            return
        with open(reply, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
server.timeout = 0.5
parent = os.getppid()
deadline = time.monotonic() + 300
while os.getppid() == parent and time.monotonic() < deadline:
    server.handle_request()
