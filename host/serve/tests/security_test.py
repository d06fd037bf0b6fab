#!/usr/bin/env python3
"""The serving mode probed from outside, as a hostile local page or program would: the secret,
the Host and Origin checks, the log folder's limits, the body limit and the bound address.

Usage: security_test.py [--wine WINE] <kezo-meter>
Under wine the log folder lies in the prefix's Documents and paths are given in Windows form.
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

EXE = None
WINE = None


def documents_dir():
    """Where the test's folders go: the wine prefix's Documents under wine, else /tmp."""
    if not WINE:
        return None
    users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
    if not os.path.isdir(users):  # a new prefix is made by its first program
        subprocess.run([WINE, "cmd.exe", "/c", "echo"], capture_output=True, timeout=300)
    for name in sorted(os.listdir(users)):
        docs = os.path.join(users, name, "Documents")
        if name != "Public" and os.path.isdir(docs):
            return docs
    raise AssertionError("no Documents folder in the wine prefix")


def program_path(path):
    """The path as the program names it: C:\\… inside the wine prefix, Z:\\… elsewhere."""
    if not WINE:
        return path
    drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
    if path.startswith(drive_c + os.sep):
        return "C:" + path[len(drive_c):].replace("/", "\\")
    return "Z:" + path.replace("/", "\\")


def start(args, log_dir):
    command = ([WINE] if WINE else []) + [EXE, "--serve", "--no-browser"]
    if log_dir is not None:
        command += ["--log-dir", program_path(log_dir)]
    proc = subprocess.Popen(command + list(args),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return proc


def read_address(proc):
    line = proc.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:(\d+)/\?secret=([0-9a-f]+)", line)
    if not match:
        proc.kill()
        raise AssertionError("no address in %r; stderr: %s" % (line, proc.stderr.read()))
    return int(match.group(1)), match.group(2)


class ServeSecurity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="kezo-serve-", dir=documents_dir())
        cls.logs = os.path.join(cls.tmp, "CombatLogs")
        os.makedirs(cls.logs)
        cls.log = os.path.join(cls.logs, "combat_2025-03-01_20_00_00_000000.txt")
        with open(cls.log, "w") as f:
            f.write("[20:00:00.000] [@Kezo] [@Kezo] [] [Event {836045448945472}: "
                    "EnterCombat {836045448945489}]\n")
        cls.secret_file = os.path.join(cls.tmp, "private.txt")
        with open(cls.secret_file, "w") as f:
            f.write("not for the browser\n")
        cls.proc = start(["--port", "0"], cls.logs)
        cls.port, cls.secret = read_address(cls.proc)
        cls.host = "127.0.0.1:%d" % cls.port
        cls.origin = "http://" + cls.host

    @classmethod
    def tearDownClass(cls):
        cls.proc.terminate()
        cls.proc.wait(timeout=10)
        cls.proc.stdout.close()
        cls.proc.stderr.close()
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def request(self, method, path, body=None, headers=None, host=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        conn.putheader("Host", self.host if host is None else host)
        for k, v in (headers or {}).items():
            conn.putheader(k, v)
        data = body.encode() if isinstance(body, str) else body
        if data is not None:
            conn.putheader("Content-Length", str(len(data)))
        conn.endheaders(data)
        res = conn.getresponse()
        payload = res.read()
        conn.close()
        return res, payload

    def command(self, cmd, args=None, headers=None, host=None):
        h = {"X-Kezo-Secret": self.secret, "Origin": self.origin,
             "Content-Type": "application/json", "Sec-Fetch-Site": "same-origin"}
        h.update(headers or {})
        h = {k: v for k, v in h.items() if v is not None}
        return self.request("POST", "/ipc", json.dumps({"cmd": cmd, "args": args or {}}), h, host)

    def assertForbidden(self, res, payload, what):
        self.assertEqual(res.status, 403, what)
        self.assertEqual(payload, b"Forbidden", what)
        self.assertIsNone(res.getheader("Set-Cookie"), what)
        self.assertIsNone(res.getheader("Content-Security-Policy"), what)

    def test_pages_need_the_secret(self):
        for what, path in [("no secret", "/"), ("no secret, overlay", "/overlay.html"),
                           ("wrong secret", "/?secret=" + "0" * 64),
                           ("a prefix of the secret", "/?secret=" + self.secret[:32])]:
            res, payload = self.request("GET", path)
            self.assertForbidden(res, payload, what)

    def test_first_load_sets_the_cookie_and_serves_the_policy(self):
        res, payload = self.request("GET", "/?secret=" + self.secret,
                                    headers={"Sec-Fetch-Site": "none", "Accept-Encoding": "gzip, br"})
        self.assertEqual((res.status, res.getheader("Content-Encoding")), (200, "br"))
        cookie = res.getheader("Set-Cookie")
        self.assertEqual(cookie, "kezo_secret_%d=%s; Path=/; HttpOnly; SameSite=Strict"
                         % (self.port, self.secret))
        policy = res.getheader("Content-Security-Policy")
        self.assertIn("connect-src 'self';", policy)
        self.assertIn("script-src 'self' 'wasm-unsafe-eval'", policy)
        self.assertEqual(res.getheader("X-Content-Type-Options"), "nosniff")
        self.assertEqual(res.getheader("Referrer-Policy"), "no-referrer")
        # With the cookie, the page's assets need no secret in their address.
        res, payload = self.request("GET", "/overlay.html", headers={"Cookie": cookie.split(";")[0]})
        if WINE:
            # The Windows build has no Brotli decoder; browsers that take no br are told so.
            self.assertEqual(res.status, 406)
        else:
            self.assertEqual(res.status, 200)
            self.assertIn(b"<html", payload.lower())
        res, payload = self.request("GET", "/overlay.html",
                                    headers={"Cookie": cookie.split(";")[0], "Accept-Encoding": "gzip, br"})
        self.assertEqual((res.status, res.getheader("Content-Encoding")), (200, "br"))

    def test_commands_need_the_secret_in_the_header(self):
        cookie = "kezo_secret_%d=%s" % (self.port, self.secret)
        for what, headers in [("no secret", {"X-Kezo-Secret": None}),
                              ("wrong secret", {"X-Kezo-Secret": "f" * 64}),
                              ("cookie alone", {"X-Kezo-Secret": None, "Cookie": cookie})]:
            res, payload = self.command("default_log_dir", headers=headers)
            self.assertForbidden(res, payload, what)
        res, payload = self.request("POST", "/ipc?secret=" + self.secret,
                                    json.dumps({"cmd": "default_log_dir"}))
        self.assertForbidden(res, payload, "secret in the address")

    def test_wrong_host_is_refused(self):
        for host in ["evil.example:%d" % self.port, "localhost:%d" % self.port,
                     "127.0.0.1", "127.0.0.1:1", ""]:
            res, payload = self.command("default_log_dir", host=host)
            self.assertForbidden(res, payload, host)
            res, payload = self.request("GET", "/?secret=" + self.secret, host=host)
            self.assertForbidden(res, payload, host)

    def test_other_origins_are_refused(self):
        for what, headers in [("other site", {"Origin": "http://evil.example"}),
                              ("other port", {"Origin": "http://127.0.0.1:1"}),
                              ("opaque", {"Origin": "null"}),
                              ("cross-site fetch", {"Origin": None, "Sec-Fetch-Site": "cross-site"})]:
            res, payload = self.command("default_log_dir", headers=headers)
            self.assertForbidden(res, payload, what)
        res, payload = self.request("OPTIONS", "/ipc", headers={
            "Origin": "http://evil.example", "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "x-kezo-secret"})
        self.assertForbidden(res, payload, "preflight")

    def test_commands_reach_only_the_log_folder(self):
        logs, log, private = (program_path(p) for p in (self.logs, self.log, self.secret_file))
        res, payload = self.command("default_log_dir")
        self.assertEqual(json.loads(payload), {"ok": True, "value": logs})
        res, payload = self.command("list_logs", {"dir": logs})
        listed = json.loads(payload)
        self.assertTrue(listed["ok"])
        self.assertEqual([e["path"] for e in listed["value"]], [log])
        res, payload = self.command("read_from", {"path": log, "offset": 0})
        self.assertIn("EnterCombat", json.loads(payload)["value"]["text"])

        res, payload = self.command("read_from", {"path": private, "offset": 0})
        self.assertEqual(res.status, 200)
        self.assertEqual(json.loads(payload), {"ok": False, "error":
            "the file %s is not served: the browser may read only the combat logs in %s "
            "(open other files with Open log…, which reads them in the browser)"
            % (private, logs)})
        traversal = program_path(os.path.join(self.logs, "..", "private.txt"))
        res, payload = self.command("read_from", {"path": traversal, "offset": 0})
        self.assertIn("is not served", json.loads(payload)["error"])
        res, payload = self.command("list_logs", {"dir": program_path(self.tmp)})
        self.assertIn("is not served", json.loads(payload)["error"])
        target = os.path.join(self.logs, "combat_written.txt")
        res, payload = self.command("save_text", {"path": program_path(target), "contents": "x"})
        self.assertFalse(json.loads(payload)["ok"])
        self.assertFalse(os.path.exists(target))

    def test_version_and_nothing_else_of_the_shell(self):
        res, payload = self.command("plugin:app|version")
        self.assertEqual(json.loads(payload), {"ok": True, "value": "1.0.0"})
        for cmd in ["plugin:window|show", "plugin:process|restart", "plugin:dialog|open",
                    "plugin:event|emit"]:
            res, payload = self.command(cmd, {"label": "main"})
            self.assertFalse(json.loads(payload)["ok"], cmd)

    def test_command_replies_go_out_uncompressed(self):
        # A browser accepts Brotli everywhere; compressing a large read at the library's quality
        # took seconds, for nothing over loopback.
        res, payload = self.command("read_from", {"path": program_path(self.log), "offset": 0},
                                    headers={"Accept-Encoding": "gzip, deflate, br, zstd"})
        self.assertIsNone(res.getheader("Content-Encoding"))
        self.assertEqual(res.getheader("Content-Type"), "application/json")
        self.assertIn("EnterCombat", json.loads(payload)["value"]["text"])

    def test_oversized_body_is_refused(self):
        big = json.dumps({"cmd": "list_logs", "args": {"dir": "x" * (128 * 1024)}})
        res, payload = self.request("POST", "/ipc", big, {
            "X-Kezo-Secret": self.secret, "Origin": self.origin, "Content-Type": "application/json"})
        self.assertEqual(res.status, 413)

    def test_bound_to_loopback_only(self):
        if shutil.which("ss") is None:
            self.skipTest("ss is not installed")
        out = subprocess.run(["ss", "-Hltn", "sport = :%d" % self.port],
                             capture_output=True, text=True, check=True).stdout
        locals_ = [line.split()[3] for line in out.splitlines() if line.strip()]
        self.assertEqual(locals_, ["127.0.0.1:%d" % self.port])

    def test_a_port_in_use_is_named(self):
        second = start(["--port", str(self.port)], self.logs)
        out, err = second.communicate(timeout=20)
        self.assertEqual(second.returncode, 1)
        self.assertIn("port %d on 127.0.0.1 is already in use" % self.port, err)
        self.assertIn("--port", err)
        self.assertEqual(out, "")


    def test_the_default_folder(self):
        if not WINE:
            self.skipTest("the game's folder is checked on Windows")
        proc = start(["--port", "0"], None)
        try:
            port, secret = read_address(proc)
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            conn.request("POST", "/ipc", json.dumps({"cmd": "default_log_dir"}),
                         {"X-Kezo-Secret": secret})
            answer = json.loads(conn.getresponse().read())
            conn.close()
        finally:
            proc.terminate()
            proc.communicate(timeout=20)
        self.assertTrue(answer["ok"], answer)
        self.assertRegex(answer["value"],
                         r"^C:\\users\\[^\\]+\\Documents\\Star Wars - The Old Republic\\CombatLogs$")


if __name__ == "__main__":
    if sys.argv[1] == "--wine":
        WINE = sys.argv.pop(2)
        sys.argv.pop(1)
    EXE = sys.argv.pop(1)
    unittest.main(verbosity=2)
