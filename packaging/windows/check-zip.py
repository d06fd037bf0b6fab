#!/usr/bin/env python3
"""The Windows download as a player gets it: the zip's entries, its text files, and both programs
taken out of it and started under wine. kezo-cli.exe writes the same demo and summary as the Linux
build; kezo-meter.exe serves its page and answers the version command over loopback.

Usage: check-zip.py <zip> <linux kezo-cli> <version>
Exit 77 (a skip for ctest) when wine is missing or cannot start.
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

SKIP = 77


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def check_entries(archive, folder):
    names = sorted(archive.namelist())
    want = sorted(folder + "/" + n for n in ("kezo-meter.exe", "kezo-cli.exe", "README.txt", "LICENSE.txt"))
    if names != want:
        fail("the zip holds %s, not %s" % (names, want))
    if archive.testzip() is not None:
        fail("a damaged entry: %s" % archive.testzip())
    for name in ("kezo-meter.exe", "kezo-cli.exe"):
        data = archive.read(folder + "/" + name)
        # A PE image for x86-64: the MZ stub, then the PE signature and the AMD64 machine type.
        pe = int.from_bytes(data[0x3C:0x40], "little")
        if data[:2] != b"MZ" or data[pe:pe + 6] != b"PE\0\0\x64\x86":
            fail(name + " is no 64-bit Windows program")
    for name in ("README.txt", "LICENSE.txt"):
        text = archive.read(folder + "/" + name)
        if b"\n" in text.replace(b"\r\n", b"") or not text.endswith(b"\r\n"):
            fail(name + " does not have Windows line ends throughout")
    readme = archive.read(folder + "/README.txt").decode("utf-8")
    for needed in ("kezo-meter.exe", "Combat Logging", "--port", "--log-dir", "127.0.0.1"):
        if needed not in readme:
            fail("the read-me does not mention " + needed)
    if "@" in readme:
        fail("the read-me keeps a placeholder")


def find_wine():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64") or ""):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    return None


def documents(prefix):
    users = os.path.join(prefix, "drive_c", "users")
    for name in sorted(os.listdir(users)):
        docs = os.path.join(users, name, "Documents")
        if name != "Public" and os.path.isdir(docs):
            return docs, "C:\\users\\%s\\Documents" % name
    fail("no Documents folder in the wine prefix")


def check_cli(wine, exe, linux_cli, work):
    demo = subprocess.run([linux_cli, "demo", "--seconds", "30", "--seed", "5"],
                          capture_output=True, check=True).stdout
    got = subprocess.run([wine, exe, "demo", "--seconds", "30", "--seed", "5"],
                         capture_output=True, timeout=120).stdout
    if got != demo:
        fail("kezo-cli.exe demo differs from the Linux build's")
    log = os.path.join(work, "demo.txt")
    with open(log, "wb") as f:
        f.write(demo)
    want = subprocess.run([linux_cli, "summary", log], capture_output=True, check=True).stdout
    got = subprocess.run([wine, exe, "summary", "Z:" + log.replace("/", "\\")],
                         capture_output=True, timeout=120)
    if got.returncode != 0 or got.stdout.replace(log.encode(), b"") != want.replace(log.encode(), b""):
        fail("kezo-cli.exe summary differs from the Linux build's:\n%s\n%s" % (got.stdout, want))
    print("kezo-cli.exe from the zip: same demo and summary as on Linux")


def check_meter(wine, exe, logs_program, version):
    # As a double click starts it, less the browser and with a free port: the log folder is the
    # default one, in Documents.
    proc = subprocess.Popen([wine, exe, "--no-browser", "--port", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = proc.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/\?secret=([0-9a-f]+)", line)
        if not match:
            fail("kezo-meter.exe gave no address: %r %s" % (line, proc.stderr.read()))
        port, secret = int(match.group(1)), match.group(2)
        host = "127.0.0.1:%d" % port

        def request(method, path, body=None, headers=None):
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=60)
            conn.request(method, path, body, dict({"Host": host}, **(headers or {})))
            res = conn.getresponse()
            payload = res.read()
            conn.close()
            return res, payload

        res, _ = request("GET", "/?secret=" + secret, headers={"Accept-Encoding": "br", "Sec-Fetch-Site": "none"})
        if res.status != 200 or not res.getheader("Content-Type", "").startswith("text/html"):
            fail("kezo-meter.exe did not serve its page: %d %s" % (res.status, res.getheader("Content-Type")))
        headers = {"X-Kezo-Secret": secret, "Origin": "http://" + host, "Content-Type": "application/json",
                   "Sec-Fetch-Site": "same-origin"}
        for cmd, args, want in [("plugin:app|version", {}, version), ("default_log_dir", {}, logs_program)]:
            _, payload = request("POST", "/ipc", json.dumps({"cmd": cmd, "args": args}), headers)
            if json.loads(payload) != {"ok": True, "value": want}:
                fail("kezo-meter.exe answered %s with %s" % (cmd, payload))
        print("kezo-meter.exe from the zip: serves its page on %s, version %s, log folder %s"
              % (host, version, logs_program))
    finally:
        proc.terminate()
        proc.wait(timeout=30)


def main():
    zip_path, linux_cli, version = sys.argv[1:4]
    folder = "kezo-meter-" + version
    with zipfile.ZipFile(zip_path) as archive:
        check_entries(archive, folder)
        print("%s: %s" % (os.path.basename(zip_path), ", ".join(sorted(archive.namelist()))))

        wine = find_wine()
        if not wine:
            print("SKIP: wine is not installed; the programs were not started")
            return SKIP
        prefix = tempfile.mkdtemp(prefix="kezo-wine-zip-")
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        os.environ.update(env)
        try:
            probe = subprocess.run([wine, "cmd.exe", "/c", "echo", "kezo-wine-ok"], capture_output=True,
                                   text=True, timeout=300)
            if "kezo-wine-ok" not in probe.stdout:
                print("SKIP: wine cannot start here: " + (probe.stdout or probe.stderr)[-500:])
                return SKIP
            # Unpacked where a player would: into Documents.
            docs, docs_program = documents(prefix)
            archive.extractall(docs)
            unpacked = os.path.join(docs, folder)
            check_cli(wine, os.path.join(unpacked, "kezo-cli.exe"), linux_cli, prefix)
            check_meter(wine, os.path.join(unpacked, "kezo-meter.exe"),
                        docs_program + "\\Star Wars - The Old Republic\\CombatLogs", version)
        finally:
            subprocess.run([os.path.join(os.path.dirname(wine), "wineserver"), "-k"], capture_output=True)
            shutil.rmtree(prefix, ignore_errors=True)
    print("Windows download checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
