#!/usr/bin/env python3
"""Runs the user's extension rules over the files of one model and writes their issues.

Plug-in convention
------------------
Rule code lives in the folder "src" of the plug-in folder given with -p (var/plugins/src of the data
directory). The plug-in of rule id R is the first of:

    src/R.py            a module
    src/R/__init__.py   a package (its own modules import each other relatively)

Rule ids have the form "oem_rule_<type>_<number>"; an id holding anything but letters, digits and
"_" is refused, so an id never turns into another path. "src" itself is put on sys.path, so plug-ins
may share helper modules kept there.

A plug-in defines

    def check(context): -> a list (or any iterable) of issues, each a dict

where context is a dict with
    "ruleId"  the rule id
    "rule"    the rule's entry of rule_definition/grammar_check.json ({} when it has none)
    "model"   the model under check: "csr", "mds", "resource_tree", "interface_mapping", ...
    "root"    the folder that holds the repositories ("" when unknown)
    "files"   [{"filepath": the path issues name, "filetype": its type, "path": absolute path or ""}]
    "data"    the model's precomputed data (a dict)

An issue names at least "filepath" (one of the files' "filepath") and normally "errorMessage" and
"repairSuggestion". Keys it leaves out are filled in: "ruleId" (the id), "rule" (the entry's "name",
else the id), "model", "category" and "alarmLevel" (from the entry), "filetype" (that of the file),
"ciEnabled" (the entry's "ciEnabled", else false), "errorMessage" (the entry's "mainErrorTemplate",
else its "errorListTemplate" joined by newlines) and "repairSuggestion" (its "repairSugTemplate"
joined by newlines).

Only enabled rules whose category covers the model run, in the order of the enabled list. Each
plug-in gets at most PLUGIN_TIME_LIMIT seconds. A plug-in that is missing, does not import, raises,
runs too long or returns no list of issues loses only its own issues: it is named on standard error
and, after the other plug-ins ran, the script ends with exit code 1. The output file always holds a
valid JSON array; it is rewritten (atomically) after every plug-in, so the issues of the plug-ins that
finished survive even a hard stop of the script.

Usage: main.py -m MODEL -i ITEMS -r ROOT -d DATA -o OUTPUT -p PLUGIN_DIR -e ENABLED_IDS_JSON
"""

import argparse
import importlib.util
import json
import os
import re
import signal
import sys
import traceback

# Stays below the caller's time-out of 6 s per rule, leaving room for start-up and output.
PLUGIN_TIME_LIMIT = 5

RULE_ID_PATTERN = re.compile(r"^[A-Za-z0-9_]+$")

# Rule category (display name or key) -> the models it covers.
CATEGORY_MODELS = {
    "CSR": ["csr"],
    "IPMI": ["mds"],
    "MDS": ["mds"],
    "接口映射": ["interface_mapping"],
    "资源协作接口": ["resource_tree"],
    "自定义类型": ["mds", "resource_tree"],
    "设备树": ["device_tree"],
    "csr": ["csr"],
    "ipmi": ["mds"],
    "mds": ["mds"],
    "interface_mapping": ["interface_mapping"],
    "resource_tree": ["resource_tree"],
    "custom_type": ["mds", "resource_tree"],
    "device_tree": ["device_tree"],
}


class PluginTimeout(BaseException):
    """Raised inside a plug-in that ran too long; a BaseException so `except Exception` cannot keep it."""


class Terminated(BaseException):
    """Raised when the caller ends the script (its time-out); never kept by the plug-in handling."""


def _on_alarm(signum, frame):
    raise PluginTimeout()


def _on_term(signum, frame):
    raise Terminated()


def write_issues(path, issues):
    """Replaces the output file with the JSON array of issues in one step."""
    tmp = "%s.%d.part" % (path, os.getpid())
    fd = os.open(tmp, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            json.dump(issues, out, ensure_ascii=False)
        os.replace(tmp, path)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise


def load_json(path, default):
    try:
        with open(path, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError) as err:
        print("cannot read %s: %s" % (path, err), file=sys.stderr)
        return default


def read_files(items_path, root):
    """The exported items in their order, each with its absolute path when it can be found."""
    items = load_json(items_path, {})
    if not isinstance(items, dict):
        items = {}
    try:
        repos = sorted(e for e in os.listdir(root) if os.path.isdir(os.path.join(root, e))) if root else []
    except OSError:
        repos = []
    files = []
    for key in sorted(items, key=lambda k: int(k) if k.isdigit() else sys.maxsize):
        entry = items[key]
        if not isinstance(entry, dict) or not isinstance(entry.get("filepath"), str):
            continue
        filepath = entry["filepath"]
        filetype = entry.get("filetype") if isinstance(entry.get("filetype"), str) else ""
        files.append({"filepath": filepath, "filetype": filetype, "path": resolve_path(root, repos, filepath)})
    return files


def resolve_path(root, repos, filepath):
    # Item paths start with the repository name, except those of single-repository runs.
    if not root or os.path.isabs(filepath):
        return filepath if os.path.isfile(filepath) else ""
    direct = os.path.join(root, filepath)
    if os.path.isfile(direct):
        return direct
    for repo in repos:
        candidate = os.path.join(root, repo, filepath)
        if os.path.isfile(candidate):
            return candidate
    return ""


def find_plugin(src_dir, rule_id):
    module = os.path.join(src_dir, rule_id + ".py")
    if os.path.isfile(module):
        return module, False
    package = os.path.join(src_dir, rule_id, "__init__.py")
    if os.path.isfile(package):
        return package, True
    return None, False


def load_plugin(src_dir, rule_id):
    path, is_package = find_plugin(src_dir, rule_id)
    if path is None:
        raise FileNotFoundError("no plug-in %s.py or %s/__init__.py in %s" % (rule_id, rule_id, src_dir))
    name = "kestrel_plugin_" + rule_id
    locations = [os.path.dirname(path)] if is_package else None
    spec = importlib.util.spec_from_file_location(name, path, submodule_search_locations=locations)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        sys.modules.pop(name, None)
        raise
    if not callable(getattr(module, "check", None)):
        raise AttributeError("plug-in %s defines no check(context)" % path)
    return module


def run_limited(func, *args):
    """Runs func under the per-plug-in time limit."""
    previous = signal.signal(signal.SIGALRM, _on_alarm)
    signal.setitimer(signal.ITIMER_REAL, PLUGIN_TIME_LIMIT)
    try:
        return func(*args)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def _text(value):
    if isinstance(value, list):
        return "\n".join(v for v in value if isinstance(v, str))
    return value if isinstance(value, str) else ""


def complete_issue(issue, rule_id, rule, model, filetypes):
    """The issue with the keys it leaves out filled in from the rule's entry and the file."""
    full = dict(issue)
    full.setdefault("ruleId", rule_id)
    name = rule.get("name")
    full.setdefault("rule", name if isinstance(name, str) and name else rule_id)
    full.setdefault("model", model)
    full.setdefault("category", rule.get("category", ""))
    full.setdefault("alarmLevel", rule.get("alarmLevel", ""))
    filepath = full.get("filepath")
    full.setdefault("filetype", filetypes.get(filepath, "") if isinstance(filepath, str) else "")
    ci = rule.get("ciEnabled")
    full.setdefault("ciEnabled", ci if isinstance(ci, bool) else False)
    main_error = _text(rule.get("mainErrorTemplate"))
    full.setdefault("errorMessage", main_error or _text(rule.get("errorListTemplate")))
    full.setdefault("repairSuggestion", _text(rule.get("repairSugTemplate")))
    return full


def run_rule(src_dir, rule_id, rule, model, root, files, data):
    """The completed issues of one rule; raises when the plug-in fails."""
    context = {
        "ruleId": rule_id,
        "rule": rule,
        "model": model,
        "root": root,
        "files": [dict(f) for f in files],
        "data": data,
    }

    def call():
        module = load_plugin(src_dir, rule_id)
        result = module.check(context)
        return list(result) if result is not None else []

    raw = run_limited(call)
    filetypes = {f["filepath"]: f["filetype"] for f in files}
    issues = []
    for issue in raw:
        if not isinstance(issue, dict):
            raise TypeError("check() returned an item that is not a dict: %r" % (issue,))
        full = complete_issue(issue, rule_id, rule, model, filetypes)
        json.dumps(full, ensure_ascii=False)  # refuse what cannot be written, before anything is kept
        issues.append(full)
    return issues


def rule_covers(rule, model):
    return model in CATEGORY_MODELS.get(rule.get("category"), [])


def main(argv=None):
    parser = argparse.ArgumentParser(description="Run extension rules over one model.")
    parser.add_argument("-m", dest="model", required=True)
    parser.add_argument("-i", dest="items", required=True)
    parser.add_argument("-r", dest="root", default="")
    parser.add_argument("-d", dest="data", required=True)
    parser.add_argument("-o", dest="output", required=True)
    parser.add_argument("-p", dest="plugins", required=True)
    parser.add_argument("-e", dest="enabled", required=True)
    args = parser.parse_args(argv)

    # Ending by exception lets a half-written output replacement be removed on the way out.
    signal.signal(signal.SIGTERM, _on_term)
    issues = []
    write_issues(args.output, issues)
    sys.dont_write_bytecode = True

    try:
        enabled = json.loads(args.enabled)
    except ValueError as err:
        print("enabled rule list is not JSON: %s" % err, file=sys.stderr)
        return 2
    if not isinstance(enabled, list):
        print("enabled rule list is not a JSON array", file=sys.stderr)
        return 2

    definitions = load_json(os.path.join(args.plugins, "rule_definition", "grammar_check.json"), {})
    if not isinstance(definitions, dict):
        definitions = {}
    data = load_json(args.data, {})
    files = read_files(args.items, args.root)
    src_dir = os.path.join(args.plugins, "src")
    if src_dir not in sys.path:
        sys.path.insert(0, src_dir)

    failed = []
    seen = set()
    for rule_id in enabled:
        if not isinstance(rule_id, str) or rule_id in seen:
            continue
        seen.add(rule_id)
        rule = definitions.get(rule_id)
        rule = rule if isinstance(rule, dict) else {}
        if not rule_covers(rule, args.model):
            continue
        if not RULE_ID_PATTERN.match(rule_id):
            print("rule %s: refused id" % rule_id, file=sys.stderr)
            failed.append(rule_id)
            continue
        try:
            found = run_rule(src_dir, rule_id, rule, args.model, args.root, files, data)
        except PluginTimeout:
            print("rule %s: plug-in ran longer than %d s" % (rule_id, PLUGIN_TIME_LIMIT), file=sys.stderr)
            failed.append(rule_id)
            continue
        except (Exception, SystemExit):  # one plug-in's fault must not cost the others their issues
            print("rule %s: plug-in failed\n%s" % (rule_id, traceback.format_exc()), file=sys.stderr)
            failed.append(rule_id)
            continue
        issues.extend(found)
        write_issues(args.output, issues)
        print("rule %s: %d issue(s)" % (rule_id, len(found)))

    if failed:
        print("failed plug-ins: %s" % ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Terminated:
        sys.exit(143)
