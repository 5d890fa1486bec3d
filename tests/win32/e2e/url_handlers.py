"""Stand-ins for the system's default URL handlers in the cases' Wine prefix.

Every case gets them, so that no address a case makes the launcher hand out reaches Wine's own
handler (winebrowser, which passes it on to the Linux desktop). standin_url_handler.exe records
each start in the file named by QV_STANDIN_HANDLER_RECORD."""

import os
import shutil

import wine_session

# The schemes the cases hand out, and those the launcher must never hand out: if it did, the
# record would show it.
SCHEMES = ("http", "https", "mailto", "ms-msdt", "search-ms", "ms-officecmd")
FOLDER = "qv-url-handler"


def install(prefix, handler_exe):
    folder = os.path.join(prefix, "drive_c", FOLDER)
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(handler_exe, os.path.join(folder, "record-url.exe"))
    command = '"\\"C:\\\\%s\\\\record-url.exe\\" \\"%%1\\""' % FOLDER
    lines = ["REGEDIT4", ""]
    for scheme in SCHEMES:
        lines += [f"[HKEY_CLASSES_ROOT\\{scheme}]", '"URL Protocol"=""', "",
                  f"[HKEY_CLASSES_ROOT\\{scheme}\\shell\\open\\command]", f"@={command}", ""]
    reg_file = os.path.join(folder, "handlers.reg")
    with open(reg_file, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    wine_session.run_wine(prefix, ["regedit", "/S", f"C:\\{FOLDER}\\handlers.reg"])


def handled(record_path):
    """Each start of the handler: the list of its arguments."""
    if not os.path.exists(record_path):
        return []
    with open(record_path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t")[1:] for line in f if line.strip()]
