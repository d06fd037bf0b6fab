"""A small HTTPS server for the update tests.

Serves the files under ROOT. A file NAME.status beside NAME sets the answer's status (204 sends
no body); a file NAME.location, its Location header; a file NAME.encoding, its Content-Encoding
header (the body is sent as it is stored). Every request is appended to ROOT/requests.log as "PATH\tACCEPT". Prints its port.

usage: https_server.py ROOT CERT KEY
"""
import http.server
import os
import shutil
import ssl
import sys
import threading
import time

root, cert, key = sys.argv[1:4]
root = os.path.abspath(root)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        with open(os.path.join(root, "requests.log"), "a", encoding="utf-8") as log:
            log.write(f"{self.path}\t{self.headers.get('Accept', '')}\n")
        name = os.path.normpath(os.path.join(root, self.path.split("?")[0].lstrip("/")))
        status = 200
        if os.path.isfile(name + ".status"):
            with open(name + ".status", encoding="utf-8") as f:
                status = int(f.read().strip())
        size, path, body = 0, None, b""
        if os.path.isfile(name) and name.startswith(root):
            size, path = os.path.getsize(name), name
        elif status == 200:
            status, body = 404, b"not found"
        self.send_response(status)
        if os.path.isfile(name + ".location"):
            with open(name + ".location", encoding="utf-8") as f:
                self.send_header("Location", f.read().strip())
        if os.path.isfile(name + ".encoding"):
            with open(name + ".encoding", encoding="utf-8") as f:
                self.send_header("Content-Encoding", f.read().strip())
        if status == 204:
            self.end_headers()
            return
        if path is None:
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        self.send_header("Content-Length", str(size))
        self.end_headers()
        # In pieces: the large-download tests serve more than is worth holding.
        try:
            with open(path, "rb") as f:
                shutil.copyfileobj(f, self.wfile, 1 << 20)
        except OSError:
            pass  # the client stopped reading, as it does at its limit

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)


def exit_with_parent(parent):
    # A test that dies without stopping the server would leave it holding the test runner's
    # output pipe, and the runner would wait for it forever.
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


threading.Thread(target=exit_with_parent, args=(os.getppid(),), daemon=True).start()
server.serve_forever()
