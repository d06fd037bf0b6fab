"""A small client of WebKitGTK's remote inspector, to read and steer the real program's pages.

WebKitGTK serves every web view of a process for remote inspection when the process starts with
WEBKIT_INSPECTOR_HTTP_SERVER=host:port: an HTML list of the pages at "/" and one WebSocket per
page at "/socket/<connection>/<target>/WebPage". Commands reach the page's JavaScript through
the Target domain. Only the standard library is used.
"""
import base64
import json
import os
import re
import socket
import struct
import time
import urllib.request


class InspectorError(Exception):
    pass


class _WebSocket:
    def __init__(self, host, port, path, timeout):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        buf = b""
        while b"\r\n\r\n" not in buf:
            data = self.sock.recv(4096)
            if not data:
                raise InspectorError("inspector closed the connection during the handshake")
            buf += data
        head, self.buf = buf.split(b"\r\n\r\n", 1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise InspectorError("handshake refused: " + head.decode(errors="replace"))

    def send(self, text):
        data = text.encode()
        mask = os.urandom(4)
        n = len(data)
        if n < 126:
            head = struct.pack(">BB", 0x81, 0x80 | n)
        elif n < 65536:
            head = struct.pack(">BBH", 0x81, 0x80 | 126, n)
        else:
            head = struct.pack(">BBQ", 0x81, 0x80 | 127, n)
        masked = bytes(b ^ mask[i & 3] for i, b in enumerate(data))
        self.sock.sendall(head + mask + masked)

    def _read(self, n):
        while len(self.buf) < n:
            data = self.sock.recv(1 << 16)
            if not data:
                raise InspectorError("inspector connection closed")
            self.buf += data
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def recv(self):
        message = b""
        while True:
            b0, b1 = self._read(2)
            n = b1 & 127
            if n == 126:
                n = struct.unpack(">H", self._read(2))[0]
            elif n == 127:
                n = struct.unpack(">Q", self._read(8))[0]
            data = self._read(n)
            op = b0 & 15
            if op == 8:
                raise InspectorError("inspector closed the page's connection")
            if op in (0, 1, 2):
                message += data
                if b0 & 0x80:
                    return message.decode()

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


def list_pages(port, host="127.0.0.1"):
    """The inspectable pages as (title, url, socket path), empty while the server is not up."""
    try:
        with urllib.request.urlopen(f"http://{host}:{port}/", timeout=2) as r:
            html = r.read().decode()
    except OSError:
        return []
    found = re.findall(r'class="targetname">(.*?)</div><div class="targeturl">(.*?)</div>.*?'
                       r"window\.location\.host \+ '(/socket/[^']+)'", html)
    return [(t, u, p) for t, u, p in found]


class Page:
    """One page of the program, found by the end of its address (e.g. "/index.html")."""

    def __init__(self, port, url_suffix, timeout=30, host="127.0.0.1"):
        deadline = time.time() + timeout
        path = None
        while path is None:
            for _, url, p in list_pages(port, host):
                if url.split("?")[0].endswith(url_suffix):
                    path = p
            if path is None:
                if time.time() > deadline:
                    raise InspectorError(f"no inspectable page {url_suffix} on port {port}")
                time.sleep(0.25)
        self.ws = _WebSocket(host, port, path, timeout=60)
        self.target = None
        self.next_id = 0
        self.ws.sock.settimeout(timeout)
        while self.target is None:
            self._handle(json.loads(self.ws.recv()))

    def _handle(self, msg):
        method = msg.get("method")
        params = msg.get("params", {})
        if method == "Target.targetCreated" and params["targetInfo"].get("type") == "page":
            if self.target is None or not params["targetInfo"].get("isProvisional"):
                self.target = params["targetInfo"]["targetId"]
        elif method == "Target.didCommitProvisionalTarget":
            self.target = params["newTargetId"]
        elif method == "Target.dispatchMessageFromTarget":
            return json.loads(params["message"])
        return None

    def call(self, method, params=None, timeout=60):
        self.next_id += 1
        mid = self.next_id
        inner = json.dumps({"id": mid, "method": method, "params": params or {}})
        self.ws.send(json.dumps({"id": mid, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": inner}}))
        self.ws.sock.settimeout(timeout)
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == mid and "error" in msg:
                raise InspectorError(f"{method}: {msg['error']}")
            reply = self._handle(msg)
            if reply is not None and reply.get("id") == mid:
                if "error" in reply:
                    raise InspectorError(f"{method}: {reply['error']}")
                return reply["result"]

    def eval(self, expression, timeout=60):
        """The JSON value of an expression; a promise is awaited."""
        r = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": False,
                                           "doNotPauseOnExceptionsAndMuteConsole": True},
                      timeout=timeout)
        obj = r["result"]
        if r.get("wasThrown"):
            raise InspectorError(f"page threw: {obj.get('description')}")
        if obj.get("subtype") == "promise" or obj.get("className") == "Promise":
            r = self.call("Runtime.awaitPromise", {"promiseObjectId": obj["objectId"],
                                                   "returnByValue": True}, timeout=timeout)
            obj = r["result"]
            if r.get("wasThrown"):
                raise InspectorError(f"page rejected: {obj.get('description') or obj.get('value')}")
            return obj.get("value")
        if "objectId" in obj:
            r = self.call("Runtime.callFunctionOn", {"objectId": obj["objectId"],
                                                     "functionDeclaration": "function(){return this}",
                                                     "returnByValue": True}, timeout=timeout)
            return r["result"].get("value")
        return obj.get("value")

    def wait_for(self, expression, timeout=20, interval=0.1):
        """Evaluates until the expression is truthy; returns its value, or None on time-out."""
        deadline = time.time() + timeout
        while True:
            value = self.eval(expression)
            if value:
                return value
            if time.time() > deadline:
                return None
            time.sleep(interval)

    def close(self):
        self.ws.close()
