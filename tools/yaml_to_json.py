#!/usr/bin/env python3
"""Converts a YAML file into a JSON object file.

Usage: yaml_to_json.py -i INPUT.yaml -o OUTPUT.json

The YAML top level must be a mapping. Values JSON has no form for are written as text: dates and
times in ISO 8601, binary data in base64, non-finite numbers as their YAML spelling; sets become
lists. Exit code 0 on success; otherwise 1 with the reason on standard error.
"""

import argparse
import base64
import datetime
import json
import math
import sys

import yaml

# Guards against alias bombs: a small file whose aliases expand to an enormous tree.
MAX_NODES = 5_000_000


class ConversionError(Exception):
    pass


def _scalar_text(value):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return value.isoformat()
    if isinstance(value, bytes):
        return base64.b64encode(value).decode("ascii")
    if isinstance(value, float) and not math.isfinite(value):
        if math.isnan(value):
            return ".nan"
        return ".inf" if value > 0 else "-.inf"
    return None


def _key_text(key):
    if isinstance(key, str):
        return key
    text = _scalar_text(key)
    if text is not None:
        return text
    if key is None:
        return "null"
    if isinstance(key, bool):
        return "true" if key else "false"
    if isinstance(key, (int, float)):
        return str(key)
    raise ConversionError("unsupported mapping key: %r" % (key,))


def to_json_value(root):
    """Returns a copy of `root` that json.dumps accepts."""
    count = 0
    on_path = set()

    def convert(value):
        nonlocal count
        count += 1
        if count > MAX_NODES:
            raise ConversionError("document too large (more than %d nodes after alias expansion)" % MAX_NODES)
        text = _scalar_text(value)
        if text is not None:
            return text
        if isinstance(value, (dict, list, tuple, set, frozenset)):
            if id(value) in on_path:
                raise ConversionError("recursive alias")
            on_path.add(id(value))
            try:
                if isinstance(value, dict):
                    return {_key_text(k): convert(v) for k, v in value.items()}
                items = sorted(value, key=repr) if isinstance(value, (set, frozenset)) else value
                return [convert(v) for v in items]
            finally:
                on_path.discard(id(value))
        return value

    return convert(root)


def main(argv):
    parser = argparse.ArgumentParser(description="Convert a YAML file to JSON.")
    parser.add_argument("-i", dest="input", required=True, help="YAML file to read")
    parser.add_argument("-o", dest="output", required=True, help="JSON file to write")
    args = parser.parse_args(argv)

    try:
        with open(args.input, "r", encoding="utf-8") as f:
            data = yaml.safe_load(f)
        if not isinstance(data, dict):
            raise ConversionError("top level of %s is not a mapping" % args.input)
        value = to_json_value(data)
        text = json.dumps(value, ensure_ascii=False, indent=2, allow_nan=False)
        with open(args.output, "w", encoding="utf-8") as f:
            f.write(text)
            f.write("\n")
    except yaml.YAMLError as e:
        print("Invalid YAML in %s: %s" % (args.input, e), file=sys.stderr)
        return 1
    except (ConversionError, RecursionError, ValueError, TypeError) as e:
        print("Cannot convert %s: %s" % (args.input, e), file=sys.stderr)
        return 1
    except OSError as e:
        print("%s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
