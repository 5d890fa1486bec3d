"""The stand-in engine's record: one JSON object per line, appended and flushed per line by the
engine while the launcher runs, so a line may be half written when it is read."""

import json


def read(path):
    """Every complete entry so far; none while the file is missing or a line is half written."""
    try:
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except (OSError, ValueError):
        return []


def find(path, predicate):
    """The first entry that predicate accepts, or None."""
    for entry in read(path):
        if predicate(entry):
            return entry
    return None
