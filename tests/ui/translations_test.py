#!/usr/bin/python3
"""Every text of the QML is translated in each of the twelve translation
sources, with the placeholders kept: lupdate reads the QML afresh into a
scratch file and each language's .ts must hold a finished translation of
every text it finds."""
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

LANGUAGES = ["en", "de_DE", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "nl_NL", "pt_BR", "ru_RU", "zh_CN",
             "zh_TW"]


def messages(ts_path):
    found = {}
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.find("name").text
        for message in context.iter("message"):
            translation = message.find("translation")
            found[(name, message.find("source").text)] = translation
    return found


def main():
    lupdate, qml_dir, i18n_dir = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    with tempfile.TemporaryDirectory() as scratch:
        fresh = Path(scratch) / "fresh.ts"
        subprocess.run([lupdate, "-silent", "-locations", "none", str(qml_dir), "-ts", str(fresh)], check=True)
        wanted = set(messages(fresh))
    assert len(wanted) > 150, f"lupdate found only {len(wanted)} texts"
    failures = []
    for language in LANGUAGES:
        have = messages(i18n_dir / f"translation_{language}.ts")
        for key in sorted(wanted):
            translation = have.get(key)
            if translation is None:
                failures.append(f"{language}: not in the translation source: {key}")
                continue
            text = translation.text or ""
            if translation.get("type") in ("unfinished", "obsolete", "vanished") or not text.strip():
                failures.append(f"{language}: untranslated: {key}")
                continue
            for placeholder in re.findall(r"%\d", key[1]):
                if placeholder not in text:
                    failures.append(f"{language}: {placeholder} lost in {key}: {text!r}")
    for failure in failures:
        print(failure)
    print(f"{len(wanted)} texts, {len(LANGUAGES)} languages, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
