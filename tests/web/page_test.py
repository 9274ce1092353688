#!/usr/bin/env python3
"""The page in headless Chromium, driven through its controls as a user
would: open the example file, choose conversions, read the preview, convert
and save, load settings, and be told clearly about files that are none.
After every test: no request left the page's origin and the console holds
no error. Screenshots at 1280x800 and 390x844 go to --artifacts.

usage: page_test.py --hanzen PATH --site DIR [--artifacts DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

from browser import ROOT, Browser, Site

EXAMPLES = os.path.join(ROOT, "examples")
ARGS = None
# What the page itself may ask its server for.
SITE_FILES = {"/index.html", "/style.css", "/app.js", "/hanzen.js", "/messages.js", "/diff.js",
              "/worker.js", "/hanzen_core.js", "/hanzen_core.wasm"}


def example(name):
    return os.path.join(EXAMPLES, name)


def run_cli(src_path, ini_path, flags=()):
    with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
        dst = os.path.join(work, "out.csv")
        subprocess.run([ARGS.hanzen, "convert", src_path, dst, "--settings", ini_path, "--quiet", *flags],
                       check=True)
        with open(dst, "rb") as f:
            return f.read()


class PageTest(unittest.TestCase):
    lang = "en-US"

    @classmethod
    def setUpClass(cls):
        cls.site = Site(ARGS.site)

    @classmethod
    def tearDownClass(cls):
        cls.site.close()

    def setUp(self):
        self.browser = Browser(lang=self.lang)
        self.driver = self.browser.driver
        self.browser.collect_logs()  # the blank start page's own requests
        self.browser.urls.clear()
        # no file picker (a dialog would wait for a user): converted files are
        # offered for download; PickedFileTest puts a picker of its own back
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                    {"source": "window.showSaveFilePicker = undefined;"})
        self.driver.get(self.site.origin + "/index.html")
        self.wait(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")

    def tearDown(self):
        try:
            errors = self.browser.console_errors()
            foreign = [u for u in self.browser.urls
                       if not (u.startswith(self.site.origin + "/") or u.startswith(("data:", "blob:")))]
            unknown = {p for p in self.site.requests if p not in SITE_FILES}
            self.assertEqual(errors, [], "console errors")
            self.assertEqual(foreign, [], "requests that leave the page's origin")
            self.assertEqual(unknown, set(), "requests for files the page does not have")
        finally:
            self.browser.close()

    def wait(self, condition, timeout=30):
        return WebDriverWait(self.driver, timeout).until(condition)

    def by_id(self, name):
        return self.driver.find_element(By.ID, name)

    def open_file(self, path):
        self.by_id("file").send_keys(path)

    def cell(self, row, column):
        """The (before, after) texts of a preview cell, both counted from 1."""
        td = self.driver.find_element(By.CSS_SELECTOR, f"#preview tbody tr:nth-child({row}) td:nth-child({column})")
        return (td.find_element(By.CLASS_NAME, "before").text, td.find_element(By.CLASS_NAME, "after").text)

    def choose(self, select_id, value):
        Select(self.by_id(select_id)).select_by_value(str(value))

    def value_of(self, select_id):
        return Select(self.by_id(select_id)).first_selected_option.get_attribute("value")

    def message(self):
        return self.by_id("message").text

    def screenshot(self, name, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})
        time.sleep(0.3)
        self.driver.save_screenshot(os.path.join(ARGS.artifacts, name))
        self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


class ConvertTest(PageTest):
    def test_columns_chosen_previewed_converted_and_saved_as_the_tool_does(self):
        self.open_file(example("customers.csv"))
        self.wait(lambda d: self.driver.find_elements(By.CSS_SELECTOR, "#preview tbody tr"))
        self.assertEqual(self.cell(1, 3), ("ﾔﾏﾀﾞ ﾀﾛｳ", "ﾔﾏﾀﾞ ﾀﾛｳ"))
        self.assertEqual(self.by_id("changes-3").text, "0 of 4 changed")
        controls = self.driver.find_elements(By.CSS_SELECTOR, "select, input, button:not([hidden]), details.more > summary")
        for more in self.driver.find_elements(By.CSS_SELECTOR, "details"):
            self.driver.execute_script("arguments[0].open = true", more)
        unnamed = [c.get_attribute("id") for c in controls if not c.accessible_name.strip()]
        self.assertEqual(unnamed, [], "controls without a label")

        # keyboard: the reading column's katakana to full width
        kana = self.by_id("col3-Kana")
        kana.click()
        self.choose("col3-Kana", 2)
        self.assertEqual(self.cell(1, 3), ("ﾔﾏﾀﾞ ﾀﾛｳ", "ヤマダ タロウ"))
        self.assertEqual(self.cell(4, 3), ("ﾊﾟﾝｺｳﾎﾞｳ", "パンコウボウ"))
        self.assertEqual(self.by_id("changes-3").text, "4 of 4 changed")
        marks = self.driver.find_elements(By.CSS_SELECTOR, "#preview tbody tr:nth-child(1) td:nth-child(3) mark")
        self.assertEqual("".join(m.text for m in marks), "ヤマダタロウ")  # the space is unchanged
        # the phone column: digits to ASCII; the choice is that column's alone
        self.choose("col4-Alphabet", 1)
        self.assertEqual(self.cell(1, 4)[1], "03-1234-5678")
        self.assertEqual(self.cell(2, 4)[1], "06　1234　5678")
        self.assertEqual(self.cell(1, 1)[1], "Ｃ０００１")
        self.assertEqual(self.by_id("changes-1").text, "0 of 4 changed")

        self.by_id("save-ini").click()
        ini = self.browser.wait_download("customers.ini")
        self.by_id("convert").click()
        self.wait(lambda d: self.by_id("status").get_attribute("data-state") == "done")
        save = self.by_id("save")
        self.assertEqual(save.get_attribute("download"), "customers.csv")
        save.click()
        saved = self.browser.wait_download("customers.csv")

        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            ini_path = os.path.join(work, "customers.ini")
            with open(ini_path, "wb") as f:
                f.write(ini)
            self.assertEqual(saved, run_cli(example("customers.csv"), ini_path))
        self.assertIn("ヤマダ タロウ".encode("cp932"), saved)
        self.assertIn(b"03-1234-5678", saved)


class SettingsTest(PageTest):
    def test_loaded_settings_set_the_controls_and_convert_as_the_tool_does(self):
        self.open_file(example("customers.csv"))
        self.by_id("settings-file").send_keys(example("customers.ini"))
        self.wait(lambda d: self.value_of("col3-Kana") == "2")
        self.assertIn("customers.ini", self.message())
        self.assertEqual(self.value_of("col1-Alphabet"), "1")
        self.assertEqual(self.value_of("col4-Space"), "1")
        self.assertEqual(self.value_of("col5-Kana"), "0")
        self.assertEqual(self.cell(2, 4)[1], "06 1234 5678")
        self.assertEqual(self.cell(1, 1)[1], "C0001")
        self.screenshot("page-1280x800.png", 1280, 800)
        self.screenshot("page-390x844.png", 390, 844)

        self.by_id("convert").click()
        self.wait(lambda d: self.by_id("status").get_attribute("data-state") == "done")
        self.by_id("save").click()
        saved = self.browser.wait_download("customers.csv")
        self.assertEqual(saved, run_cli(example("customers.csv"), example("customers.ini")))

    def test_values_outside_the_names_are_kept_and_no_integers_named(self):
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            path = os.path.join(work, "odd.ini")
            with open(path, "wb") as f:
                f.write(b"[Common]\r\nColCount=2\r\n[Col 1]\r\nKana=258\r\n[Col 2]\r\nAlphabet=one\r\n")
            self.open_file(example("customers.csv"))
            self.by_id("settings-file").send_keys(path)
            self.wait(lambda d: self.value_of("col1-Kana") == "258")
        self.assertIn("Alphabet=one", self.message())
        # 258 hands the option its low byte 2: half-width katakana widened
        self.assertEqual(self.cell(1, 3)[1], "ﾔﾏﾀﾞ ﾀﾛｳ")  # column 3 takes [Col 0]
        self.choose("col0-Kana", 2)
        self.assertEqual(self.cell(1, 3)[1], "ヤマダ タロウ")


class OptInKeysTest(PageTest):
    def more(self, column):
        return self.by_id(f"col{column}-more")

    def type_text(self, input_id, text):
        # typed over the whole value: clearing first would be a change of its own
        self.by_id(input_id).send_keys(Keys.CONTROL + "a" + Keys.NULL + text + Keys.ENTER)

    def convert_and_save(self):
        self.by_id("convert").click()
        self.wait(lambda d: self.by_id("status").get_attribute("data-state") == "done")
        self.by_id("save").click()
        return self.browser.wait_download("customers.csv")

    def test_opt_in_keys_chosen_under_more_convert_and_save_as_the_tool_does(self):
        self.open_file(example("customers.csv"))
        self.wait(lambda d: self.driver.find_elements(By.CSS_SELECTOR, "#preview tbody tr"))
        self.assertFalse(self.more(4).get_attribute("open"))
        self.assertFalse(self.driver.execute_script("return arguments[0].checkVisibility()", self.by_id("col4-Digits")))
        self.more(4).find_element(By.TAG_NAME, "summary").click()
        self.assertEqual(self.value_of("col4-Digits"), "")  # not given: Alphabet decides
        self.choose("col4-Digits", 1)
        self.assertEqual(self.cell(1, 4)[1], "03－1234－5678")
        # Letters given as 0 keeps the letters while Alphabet narrows the digits
        self.choose("col1-Alphabet", 1)
        self.more(1).find_element(By.TAG_NAME, "summary").click()
        self.choose("col1-Letters", 0)
        self.assertEqual(self.cell(1, 1)[1], "Ｃ0001")
        self.choose("col3-Kana", 2)
        self.more(3).find_element(By.TAG_NAME, "summary").click()
        self.type_text("col3-Keep", "ﾞ")
        self.assertEqual(self.cell(1, 3)[1], "ヤマタﾞ タロウ")
        self.assertTrue(self.more(3).get_attribute("open"), "an opened disclosure stays open")
        # a character code page 932 lacks is refused and the value kept
        self.type_text("col3-Keep", "ﾞ😀")
        self.assertIn("Keep", self.message())
        self.assertEqual(self.by_id("col3-Keep").get_attribute("value"), "ﾞ")
        self.assertEqual(self.cell(1, 3)[1], "ヤマタﾞ タロウ")

        self.by_id("save-ini").click()
        ini = self.browser.wait_download("customers.ini")
        for line in (b"Digits=1\r\n", b"Letters=0\r\n", b'Keep="\xde"\r\n'):
            self.assertIn(line, ini)
        self.assertNotIn(b"Symbols", ini)
        saved = self.convert_and_save()
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            ini_path = os.path.join(work, "customers.ini")
            with open(ini_path, "wb") as f:
                f.write(ini)
            self.assertEqual(saved, run_cli(example("customers.csv"), ini_path))
        self.assertIn("ヤマタﾞ タロウ".encode("cp932"), saved)

    def test_loaded_opt_in_keys_set_the_controls_and_convert_as_the_tool_does(self):
        ini = ('[Common]\r\nColCount=4\r\n[Col 1]\r\nAlphabet=1\r\nLetters=0\r\n[Col 2]\r\n'
               '[Col 3]\r\nKana=2\r\nKeep="ﾞ"\r\nLongVowel=1\r\n[Col 4]\r\nDigits=1\r\n').encode("cp932")
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            path = os.path.join(work, "keys.ini")
            with open(path, "wb") as f:
                f.write(ini)
            self.open_file(example("customers.csv"))
            self.by_id("settings-file").send_keys(path)
            self.wait(lambda d: self.value_of("col3-Kana") == "2")
            self.assertEqual(self.value_of("col1-Letters"), "0")
            self.assertEqual(self.value_of("col1-Digits"), "")
            self.assertEqual(self.value_of("col4-Digits"), "1")
            self.assertEqual(self.value_of("col3-LongVowel"), "1")
            self.assertEqual(self.by_id("col3-Keep").get_attribute("value"), "ﾞ")
            self.assertTrue(self.more(1).get_attribute("open"))
            self.assertFalse(self.more(2).get_attribute("open"))
            self.assertEqual(self.cell(1, 1)[1], "Ｃ0001")
            self.assertEqual(self.cell(1, 3)[1], "ヤマタﾞ タロウ")
            self.assertEqual(self.cell(1, 4)[1], "03－1234－5678")
            self.assertEqual(self.convert_and_save(), run_cli(example("customers.csv"), path))
            # a changed control writes the file anew, keeping the loaded opt-in keys
            self.choose("col2-Kana", 2)
            self.by_id("save-ini").click()
            written = self.browser.wait_download("keys.ini")
            for line in (b"Letters=0\r\n", b'Keep="\xde"\r\n', b"LongVowel=1\r\n", b"Digits=1\r\n"):
                self.assertIn(line, written)
            self.assertEqual(written.count(b"Digits="), 1)  # missing stays missing elsewhere


# A picker that hands out a file of the origin's private file system, and
# that file's bytes afterwards.
PICKER = r"""
window.showSaveFilePicker = async ({ suggestedName }) => {
  window.pickedName = suggestedName;
  const dir = await navigator.storage.getDirectory();
  return dir.getFileHandle('picked.csv', { create: true });
};
"""
PICKED_BYTES = r"""
const done = arguments[0];
navigator.storage.getDirectory()
  .then((dir) => dir.getFileHandle('picked.csv'))
  .then((handle) => handle.getFile())
  .then((file) => file.arrayBuffer())
  .then((buffer) => done(Array.from(new Uint8Array(buffer))))
  .catch((e) => done('ERROR ' + e));
"""


class PickedFileTest(PageTest):
    def test_the_conversion_is_written_into_the_picked_file_as_the_tool_does(self):
        self.driver.execute_script(PICKER)
        self.open_file(example("customers.csv"))
        self.by_id("settings-file").send_keys(example("customers.ini"))
        self.wait(lambda d: self.value_of("col3-Kana") == "2")
        self.by_id("convert").click()
        self.wait(lambda d: self.by_id("status").get_attribute("data-state") == "done")
        self.assertEqual(self.driver.execute_script("return window.pickedName"), "customers.csv")
        self.assertIn("saved as picked.csv", self.by_id("status").text)
        self.assertFalse(self.by_id("save").is_displayed())
        written = self.driver.execute_async_script(PICKED_BYTES)
        self.assertIsInstance(written, list, written)
        self.assertEqual(bytes(written), run_cli(example("customers.csv"), example("customers.ini")))


class FormatTest(PageTest):
    def test_text_quotes_header_and_line_ends_detected_switchable_and_converted_as_the_tool_does(self):
        text = 'コード,名前,読み\n"Ｃ１","山田, 太郎","ﾔﾏﾀﾞ"\n"Ｃ２","鈴木 ""花子""","ｽｽﾞｷ"\n'
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            path = os.path.join(work, "list.csv")
            with open(path, "wb") as f:
                f.write(text.encode("utf-8"))
            self.open_file(path)
            self.wait(lambda d: self.driver.find_elements(By.CSS_SELECTOR, "#preview tbody tr"))
            self.assertEqual(self.value_of("encoding"), "65001")
            self.assertTrue(self.by_id("quoted").is_selected())
            self.assertTrue(self.by_id("header").is_selected())
            self.assertTrue(self.by_id("lf").is_selected())
            self.assertIn("UTF-8", self.by_id("file-info").text)
            self.choose("col0-Kana", 2)
            self.assertEqual(self.cell(1, 3), ("読み", "読み"))  # the header is copied
            self.assertEqual(self.cell(2, 3), ('"ﾔﾏﾀﾞ"', '"ヤマダ"'))
            self.assertEqual(self.cell(2, 2)[0], '"山田, 太郎"')  # the comma inside the quotes
            self.assertEqual(self.by_id("changes-3").text, "2 of 2 changed")
            # switched off, the header row converts like the others
            self.by_id("header").click()
            self.assertEqual(self.by_id("changes-1").text, "0 of 3 changed")
            self.by_id("header").click()
            self.choose("eol", "crlf")

            self.by_id("save-ini").click()
            ini = self.browser.wait_download("list.ini")
            self.assertIn(b"Encoding=65001", ini)
            self.assertIn(b"Quote=1", ini)
            command = self.by_id("command").text.split()
            flags = command[command.index("list.ini") + 1:]
            self.assertEqual(flags, ["--lf", "--eol=crlf", "--header"])
            self.by_id("convert").click()
            self.wait(lambda d: self.by_id("status").get_attribute("data-state") == "done")
            self.by_id("save").click()
            saved = self.browser.wait_download("list.csv")
            ini_path = os.path.join(work, "list.ini")
            with open(ini_path, "wb") as f:
                f.write(ini)
            self.assertEqual(saved, run_cli(path, ini_path, flags))
            self.assertEqual(saved.decode("utf-8").split("\r\n")[1], '"Ｃ１","山田, 太郎","ヤマダ"')


class BadInputTest(PageTest):
    def write(self, work, name, data):
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_files_that_are_none_are_named_with_a_clear_message(self):
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            self.open_file(example("customers.csv"))
            self.choose("col3-Kana", 2)
            for name, data, words in [
                ("notes.ini", b"This is a letter, not settings.\r\nKind regards\r\n", "holds no hanzen settings"),
                ("photo.ini", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", "is no settings file"),
            ]:
                self.by_id("settings-file").send_keys(self.write(work, name, data))
                self.wait(lambda d: name in self.message())
                self.assertIn(words, self.message())
                self.assertEqual(self.value_of("col3-Kana"), "2", "the settings stay as they were")

            for name, data, words in [
                ("photo.csv", b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR" + bytes(range(256)),
                 "does not look like a CSV or TSV text file"),
            ]:
                self.open_file(self.write(work, name, data))
                self.wait(lambda d: name in self.message())
                self.assertIn(words, self.message())
                self.assertFalse(self.by_id("convert").is_enabled())
                self.assertTrue(self.by_id("empty").text)


    def test_a_line_of_thousands_of_fields_shows_its_first_columns(self):
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            self.open_file(self.write(work, "wide.csv", b",".join([b"\xb1"] * 5000) + b"\r\n"))
            self.wait(lambda d: self.driver.find_elements(By.CSS_SELECTOR, "#preview tbody tr"))
            self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "#preview tbody td")), 60)
            self.assertIn("The first 60 of 5000 columns", self.by_id("empty").text)
            self.choose("col0-Kana", 2)
            self.assertEqual(self.cell(1, 60)[1], "ア")


class CancelTest(PageTest):
    def test_cancel_stops_the_conversion_and_offers_nothing_to_save(self):
        with tempfile.TemporaryDirectory(prefix="hanzen-web-") as work:
            path = os.path.join(work, "big.csv")
            line = "ｱｲｳｴｵ,ＡＢＣ,１２３\r\n".encode("cp932")
            with open(path, "wb") as f:
                f.write(line * (200 * 1024 * 1024 // len(line)))
            self.open_file(path)
            self.wait(lambda d: self.by_id("convert").is_enabled())
            self.by_id("convert").click()
            self.wait(lambda d: self.by_id("status").get_attribute("data-state") == "running")
            self.by_id("cancel").click()
            self.assertEqual(self.by_id("status").get_attribute("data-state"), "cancelled")
            self.assertFalse(self.by_id("save").is_displayed())
            self.assertTrue(self.by_id("convert").is_enabled())


class JapaneseTest(PageTest):
    lang = "ja-JP"

    def test_the_page_speaks_the_browser_language(self):
        self.assertIn("列ごと", self.by_id("title").text)
        self.open_file(example("customers.csv"))
        self.wait(lambda d: self.by_id("changes-1").text)
        self.assertEqual(self.by_id("col1-Kana").accessible_name, "1 列目: カタカナ")


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--hanzen", required=True)
    parser.add_argument("--site", required=True)
    parser.add_argument("--artifacts", default=tempfile.gettempdir())
    ARGS, rest = parser.parse_known_args()
    ARGS.hanzen = os.path.abspath(ARGS.hanzen)
    os.makedirs(ARGS.artifacts, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
