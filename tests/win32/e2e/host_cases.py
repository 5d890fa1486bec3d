"""End-to-end cases of the Windows program against the stand-in engine set to behave as the
documented runtime does where a host easily gets it wrong: the document script's completion
comes late, controller creation fails, the window moves, hides and is minimised, and a download
ends a navigation without a new document.

usage: host_cases.py CASE and the arguments of cases.py.
"""

import json
import os
import shutil

import cases
from cases import OWN_ORIGIN, SERVER_PAGE, TITLE, VERSION, NOT_ALLOWED, case, check
from cases import wait_for, reply_of, expect_no_answer, start_page_served, quit_from_tray

VERSION_CALL = {"cmd": "plugin:app|version", "args": {}}


def without_server(run):
    """The start page stays: the launcher writes its error page into it at once."""
    shutil.rmtree(os.path.join(run.app, "server"), ignore_errors=True)


def start_with(run, settings, *extra):
    """Starts the launcher with these stand-in engine settings in its environment."""
    env = run.env

    def with_settings():
        return {**env(), **settings}
    run.env = with_settings
    run.start(*extra)


def hresult(entry):
    return entry.get("result", 0) & 0xFFFFFFFF


@case
def bridge_ready_for_first_document(run, control, timings):
    """The engine adds the document script asynchronously (here 3 s): the first document, the
    start page, is created only once the script is ready, so its own call reaches the host."""
    without_server(run)
    start_with(run, {"QV_STANDIN_SCRIPT_COMPLETION_DELAY_MS": "3000"})
    start_page_served(run)
    first = run.wait_record("the first document's scripts", lambda e: (
        e.get("event") == "document_scripts_run"))
    check(first.get("uri") == OWN_ORIGIN + "index.html", f"the first document was {first}")
    check(first.get("count") == 1 and first.get("not_ready") == 0,
          f"the first document was created before the bridge was ready: {first}")
    run.wait_record("the error page", lambda e: e.get("event") == "document_written")
    body = json.dumps({"id": "first-1", **VERSION_CALL})
    answer = control.send(f"invoke {json.dumps(body)}")
    check(answer == "ok", f"the first document could not call: {answer!r}")
    out = control.answer()
    check(out is not None, "the first document's call got no answer")
    check(reply_of(out) == {"qvBridgeReply": "first-1", "ok": True, "value": VERSION},
          f"the first document's call was answered {reply_of(out)}")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def controller_fails_once(run, control, timings):
    """The first controller creation fails with 0x8007139F; the second one is made in the same
    window and the server's page loads in it."""
    start_with(run, {"QV_STANDIN_CONTROLLER_FAILURES": "1:0x8007139F"})
    start_page_served(run)
    cases.server_serving(run)
    controllers = [e for e in run.record() if e.get("event") == "controller"]
    check([e.get("created") for e in controllers] == [False, True],
          f"controller creations: {controllers}")
    check(hresult(controllers[0]) == 0x8007139F, f"the failure was {controllers[0]}")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def controller_fails_twice(run, control, timings):
    """Controller creation fails every time (0x80080005): after one retry the launcher reports
    a fatal failure on standard error and in the message box, and ends with 101."""
    start_with(run, {"QV_STANDIN_CONTROLLER_FAILURES": "always:0x80080005"})
    cases.ends_fatally(run, "0x80080005")
    controllers = [e for e in run.record() if e.get("event") == "controller"]
    check(len(controllers) == 2 and not any(e.get("created") for e in controllers),
          f"controller creations: {controllers}")


def records_after(run, count, event):
    return [e for e in run.record()[count:] if e.get("event") == event]


def wait_event_after(run, count, what, predicate, timeout=30):
    return wait_for(what, lambda: next(
        (e for e in run.record()[count:] if predicate(e)), None), timeout, 0.2)


@case
def window_moves_and_visibility(run, control, timings):
    """The controller comes late (6 s), after the window was shown and focused: the focus moves
    into it then. A move is told to the engine; hidden and minimised, the web view is not
    visible (and never gets 0x0 bounds), shown again it is, with the focus."""
    without_server(run)
    start_with(run, {"QV_STANDIN_CONTROLLER_DELAY_MS": "6000"})
    wait_for("window main to be shown", lambda: run.probe("visible", TITLE) == 0, 60, 0.3)
    check(not any(e.get("event") == "bounds" for e in run.record()),
          "the controller was there before the window was shown: nothing is tried")
    made = wait_event_after(run, 0, "the controller's bounds", lambda e: e.get("event") == "bounds")
    entries = run.record()
    at = entries.index(made)
    visible = [e for e in entries[at:] if e.get("event") == "visible"]
    check(visible and visible[0].get("value") is True, f"the shown window's view: {visible}")
    wait_event_after(run, at, "the focus moved into the late web view",
                     lambda e: e.get("event") == "move_focus", 10)

    steps = [
        ("move", lambda: run.probe("move", TITLE), "parent_moved", None),
        ("hide", lambda: run.probe("close", TITLE), "visible", False),
        ("show", lambda: run.probe("tray-choose", "1"), "visible", True),
        ("minimise", lambda: run.probe("minimize", TITLE), "visible", False),
        ("restore", lambda: run.probe("tray-choose", "1"), "visible", True),
    ]
    for name, act, event, value in steps:
        count = len(run.record())
        check(act() == 0, f"the {name} could not be done")
        wait_event_after(run, count, f"{event} {value} after the {name}", lambda e: (
            e.get("event") == event and (value is None or e.get("value") is value)))
        if value is True:
            wait_event_after(run, count, f"the focus in the web view after the {name}",
                             lambda e: e.get("event") == "move_focus", 10)
    empty = [e for e in run.record() if e.get("event") == "bounds"
             and (e["right"] <= e["left"] or e["bottom"] <= e["top"])]
    check(not empty, f"the web view was given empty bounds: {empty}")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


@case
def download_keeps_the_document(run, control, timings):
    """A download ends the navigation unsuccessfully without a new document: the server's page
    still shows and its call is answered. The engine's own error page gets no call carried out."""
    start_with(run, {})
    cases.server_serving(run)
    count = len(run.record())
    control.ok("download http://127.0.0.1:3000/report.pdf")
    ended = wait_event_after(run, count, "the download's navigation to end", lambda e: (
        e.get("event") == "navigation_completed"), 30)
    check(ended.get("success") is False and ended.get("web_error_status") == 9,
          f"the download's navigation ended {ended}")
    check(ended.get("uri", "").startswith(SERVER_PAGE.rstrip("/")),
          f"the download changed the shown document: {ended}")
    cases.call(control, "-", "plugin:app|version", "after-download")
    out = control.answer()
    check(out is not None, "the call after the download got no answer")
    check(reply_of(out) == {"qvBridgeReply": "after-download", "ok": False, "value": NOT_ALLOWED},
          f"the call after the download was answered {reply_of(out)}")

    count = len(run.record())
    control.ok("navigate http://127.0.0.1:1/")
    wait_event_after(run, count, "the engine's error page", lambda e: e.get("event") == "error_page")
    wait_event_after(run, count, "the failed navigation to end", lambda e: (
        e.get("event") == "navigation_completed" and e.get("success") is False))
    cases.call(control, "-", "plugin:app|version", "from-error-page")
    expect_no_answer(control, "a call from the engine's error page")
    code = quit_from_tray(run)
    check(code == 0, f"the launcher ended with {code} after Quit")


if __name__ == "__main__":
    cases.main()
