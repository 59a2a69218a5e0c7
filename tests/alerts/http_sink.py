"""A loopback web site for the event report and update check tests.

Usage: http_sink.py FOLDER
Writes the port it listens on to FOLDER/port once it accepts connections, and appends the
path of every request it receives to FOLDER/requests, one per line, before answering.
Answers: FOLDER/VersionCheck.htm for "/VersionCheck.htm" (404 when absent); 503 when the
path contains "Fail503"; for "Stall", nothing for a minute; otherwise 200 "ok".
"""
import http.server
import os
import sys
import threading
import time

folder = sys.argv[1]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with lock:
            with open(os.path.join(folder, "requests"), "a") as out:
                out.write(self.path + "\n")
        if "Stall" in self.path:
            time.sleep(60)
        if self.path == "/VersionCheck.htm":
            page = os.path.join(folder, "VersionCheck.htm")
            if not os.path.exists(page):
                self.answer(404, b"missing")
                return
            with open(page, "rb") as data:
                self.answer(200, data.read())
        elif "Fail503" in self.path:
            self.answer(503, b"busy")
        else:
            self.answer(200, b"ok")

    def answer(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as out:
    out.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
