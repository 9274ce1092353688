"""What the page's tests share: the built page served on a free port of
127.0.0.1 with every request it gets recorded, and headless Chromium driven
by Selenium, with its console and its downloads.

Chromium and its driver are found on PATH, or named by HANZEN_CHROMIUM and
HANZEN_CHROMEDRIVER.
"""

import os
import shutil
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "web"))

import serve  # noqa: E402


def find_program(variable, names):
    path = os.environ.get(variable)
    if path:
        return path
    for name in names:
        found = shutil.which(name)
        if found:
            return found
    raise SystemExit(f"none of {', '.join(names)} found on PATH; name it with {variable}")


class Site:
    """The page served from site_dir; requests holds every path asked for."""

    def __init__(self, site_dir):
        self.requests = []
        site = self

        class Recording(serve.Handler):
            def log_request(self, code="-", size="-"):
                site.requests.append(self.path)

        import functools
        import http.server
        handler = functools.partial(Recording, directory=site_dir)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Browser:
    """Headless Chromium with a fresh profile; downloads go to download_dir."""

    def __init__(self, lang="en-US", size=(1280, 800)):
        self.profile = tempfile.mkdtemp(prefix="hanzen-chromium-")
        self.download_dir = tempfile.mkdtemp(prefix="hanzen-downloads-")
        options = webdriver.ChromeOptions()
        options.binary_location = find_program("HANZEN_CHROMIUM", ["chromium", "chromium-browser"])
        for flag in ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-dev-shm-usage", f"--user-data-dir={self.profile}",
                     f"--lang={lang}", f"--window-size={size[0]},{size[1]}",
                     # no name but the test server's resolves: nothing could leave
                     '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1']:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.add_experimental_option("prefs", {
            "intl.accept_languages": lang,
            "download.default_directory": self.download_dir,
            "download.prompt_for_download": False,
        })
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        service = Service(find_program("HANZEN_CHROMEDRIVER", ["chromedriver"]))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_window_size(*size)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.download_dir})
        self.console = []
        self.urls = []

    def collect_logs(self):
        """Console messages and requested URLs since the last call."""
        import json
        self.console += self.driver.get_log("browser")
        for entry in self.driver.get_log("performance"):
            event = json.loads(entry["message"])["message"]
            if event["method"] == "Network.requestWillBeSent":
                self.urls.append(event["params"]["request"]["url"])

    def console_errors(self):
        self.collect_logs()
        return [m for m in self.console if m["level"] == "SEVERE"]

    def wait_download(self, name, timeout=60):
        path = os.path.join(self.download_dir, name)
        end = time.time() + timeout
        while time.time() < end:
            partial = [f for f in os.listdir(self.download_dir) if f.endswith(".crdownload")]
            if os.path.exists(path) and not partial:
                with open(path, "rb") as f:
                    return f.read()
            time.sleep(0.1)
        raise AssertionError(f"no download {name} in {timeout} s: {os.listdir(self.download_dir)}")

    def clear_downloads(self):
        for f in os.listdir(self.download_dir):
            os.remove(os.path.join(self.download_dir, f))

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)
        shutil.rmtree(self.download_dir, ignore_errors=True)
