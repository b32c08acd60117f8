"""The local stand-in services for one journey: started with a certificate made
for them, waited for until they answer, pointed at by the client's settings,
and stopped however the journey ends."""
import os
import re
import socket
import subprocess
import time
from pathlib import Path

# The listeners, as tamblin-services names them on its command line and in
# the lines it prints once it listens ("tamblin-services: <what> <url>").
LISTENERS = [
    ("api-port", "photo-scene API", "http"),
    ("api-tls-port", "photo-scene API", "https"),
    ("store-port", "object store", "http"),
    ("store-tls-port", "object store", "https"),
    ("gallery-port", "gallery", "http"),
    ("gallery-tls-port", "gallery sign-in", "https"),
]
READY_SECONDS = 20


class ServicesDown(Exception):
    pass


class StandIns:
    def __init__(self, program, folder, ports=None, processing_seconds=None, reconstruct=None):
        """ports: listener option name -> port (0 picks a free one); missing ones keep their defaults."""
        self.program = Path(program)
        self.folder = Path(folder)
        self.ports = dict(ports or {})
        self.processing_seconds = processing_seconds
        self.reconstruct = reconstruct
        self.log_path = self.folder / "services.log"
        self.process = None
        self.urls = {}

    def start(self):
        """Starts the services and answers the environment that points the client at them."""
        self.folder.mkdir(parents=True, exist_ok=True)
        certificate, key = self.folder / "cert.pem", self.folder / "key.pem"
        made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "365",
                               "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                               "-keyout", str(key), "-out", str(certificate)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if made.returncode != 0:
            raise ServicesDown("openssl could not make their certificate: %s" % made.stderr.strip()[-200:])
        command = [str(self.program), "--state", str(self.folder), "--cert", str(certificate), "--key", str(key)]
        for option, port in sorted(self.ports.items()):
            command += ["--" + option, str(port)]
        if self.processing_seconds is not None:
            command += ["--processing-seconds", str(self.processing_seconds)]
        if self.reconstruct is not None:
            command += ["--reconstruct", self.reconstruct]
        try:
            with open(self.log_path, "w") as log:
                self.process = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                                env=dict(os.environ, TAMBLIN_TLS_CA_FILE=str(certificate)))
        except OSError as error:
            raise ServicesDown("cannot run %s: %s" % (self.program, error.strerror))
        self._wait_until_ready()
        return self.client_environment(certificate)

    def _wait_until_ready(self):
        deadline = time.monotonic() + READY_SECONDS
        while time.monotonic() < deadline:
            text = self.log_path.read_text(errors="replace")
            if self.process.poll() is not None:
                last = text.strip().splitlines()[-1:] or ["no output"]
                raise ServicesDown("tamblin-services ended with %d before it was ready: %s"
                                   % (self.process.returncode, last[0]))
            if re.search(r"^tamblin-services: ready", text, re.MULTILINE):
                self.urls = {(what, scheme): int(port) for what, scheme, port in
                             re.findall(r"^tamblin-services: (.+?) (https?)://[^:\s]+:(\d+)$", text, re.MULTILINE)}
                missing = [name for option, name, scheme in LISTENERS if (name, scheme) not in self.urls]
                if missing:
                    raise ServicesDown("tamblin-services is ready without listening for: %s" % ", ".join(missing))
                for (what, scheme), port in self.urls.items():
                    if not answers(port):
                        raise ServicesDown("the %s (%s, port %d) does not take connections" % (what, scheme, port))
                return
            time.sleep(0.1)
        raise ServicesDown("tamblin-services was not ready after %d s" % READY_SECONDS)

    def port(self, what, scheme):
        return self.urls[(what, scheme)]

    def client_environment(self, certificate):
        """The client's settings (environment overrides) for the ports the services listen on."""
        api = self.port("photo-scene API", "https")
        gallery = "localhost:%d" % self.port("gallery", "http")
        return {
            "TAMBLIN_TLS_CA_FILE": str(certificate),
            "TAMBLIN_SERVICE_BASE_URL": "https://localhost:%d/API/2.0/" % api,
            "TAMBLIN_PUSH_RELAY_URL": "https://localhost:%d/" % api,
            "TAMBLIN_REACHABILITY_HOST": "localhost",
            "TAMBLIN_REACHABILITY_PORT": str(api),
            "TAMBLIN_OBJECT_STORE_HOST": "localhost:%d" % self.port("object store", "http"),
            "TAMBLIN_OBJECT_STORE_UPLOAD_HOST": "localhost:%d" % self.port("object store", "https"),
            "TAMBLIN_GALLERY_DOMAIN": gallery,
            "TAMBLIN_GALLERY_PLASTIC_DOMAIN": gallery,
            "TAMBLIN_GALLERY_SIGN_IN_DOMAIN": "localhost:%d" % self.port("gallery sign-in", "https"),
        }

    def describe(self):
        return ", ".join("%s %s %d" % (what, scheme, port) for (what, scheme), port in sorted(self.urls.items()))

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=2):
            return True
    except OSError:
        return False
