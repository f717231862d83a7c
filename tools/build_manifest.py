#!/usr/bin/env python3
"""Builds the firmware package of the current product of a manifest checkout.

Usage: build_manifest.py -i <input.json> -o <log file>

The input names the build options, the manifest checkout and the carried component changes. Every
step is written to the log; on failure the last log line says why and the exit code is not zero.
Working copies are only read, never stashed, reset or rewritten; of the manifest checkout's output folder,
the product's packages an earlier run left are removed before the tool runs.
"""
import argparse
import json
import os
import select
import subprocess
import sys
import threading

FLAGS = {"-q", "-z", "-sc", "-bt"}
# Seconds the build tool's "-v" may take.
PROBE_TIMEOUT = 5
# Bytes read of the tool's output once the tool has ended: what it wrote before its end is in the pipe, and a
# program it left running may write on without end.
DRAIN_MAX = 4 * 1024 * 1024


class BuildError(Exception):
    pass


def log(out, text):
    out.write(text.rstrip("\n") + "\n")
    out.flush()


def require(data, key, kind):
    if key not in data or not isinstance(data[key], kind):
        raise BuildError("输入缺少或类型错误: %s" % key)
    return data[key]


def check_value(value, what):
    if value.startswith("-"):
        raise BuildError("%s不能以'-'开头: %s" % (what, value))


def check_input(data):
    if not isinstance(data, dict):
        raise BuildError("输入不是JSON对象")
    options = require(data, "options", list)
    if not options or not all(isinstance(o, str) for o in options):
        raise BuildError("出包选项为空或类型错误")
    for opt in options:
        if opt not in FLAGS:
            check_value(opt, "出包选项")
    file_changes = require(data, "fileChanges", dict)
    manifest = require(data, "manifestPath", str)
    require(data, "sdkPath", str)
    repos = require(data, "repoPaths", dict)
    require(data, "containsSdk", bool)
    require(data, "reposInfoConfig", dict)
    product = require(data, "currentProduct", str)
    if not product:
        raise BuildError("当前产品为空")
    check_value(product, "产品名称")
    if not os.path.isdir(manifest):
        raise BuildError("manifest目录不存在: %s" % manifest)
    known = {os.path.realpath(p) for p in repos.values() if isinstance(p, str)}
    for name, change in file_changes.items():
        if not isinstance(change, dict):
            raise BuildError("组件%s的变更类型错误" % name)
        path = change.get("path")
        if not isinstance(path, str) or os.path.realpath(path) not in known:
            raise BuildError("组件%s的路径不在工作空间代码仓中" % name)
        ignored = change.get("ignoredFiles", [])
        if not isinstance(ignored, list) or not all(isinstance(f, str) for f in ignored):
            raise BuildError("组件%s的忽略文件类型错误" % name)
    return options, file_changes, manifest, product


def tool_name():
    try:
        probe = subprocess.run(["gantry", "-v"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               timeout=PROBE_TIMEOUT)
        if probe.returncode == 0:
            return "gantry"
    except subprocess.TimeoutExpired:
        raise BuildError("gantry -v在%d秒内无应答, 无法确定构建工具" % PROBE_TIMEOUT)
    except OSError:
        pass
    return "plinth"


class LineLog:
    """Logs bytes of any kind line by line, each byte that is no UTF-8 replaced: the tool's output is no data
    of ours, and one such byte must neither fail the build nor lose its lines."""

    def __init__(self, out):
        self.out = out
        # The pieces of the line not ended yet: joined once its end comes, so a long line costs its length.
        self.parts = []

    def add(self, chunk):
        lines = chunk.split(b"\n")
        if len(lines) > 1:
            self.parts.append(lines[0])
            self.emit()
            for line in lines[1:-1]:
                log(self.out, line.decode("utf-8", errors="replace"))
        if lines[-1]:
            self.parts.append(lines[-1])

    def emit(self):
        line = b"".join(self.parts)
        self.parts = []
        log(self.out, line.decode("utf-8", errors="replace"))

    def close(self):
        if self.parts:
            self.emit()


def drain(fd, lines):
    os.set_blocking(fd, False)
    taken = 0
    while taken < DRAIN_MAX:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return
        if not chunk:
            return
        taken += len(chunk)
        lines.add(chunk)


def run_tool(cmd, cwd, out):
    """Runs the tool, logging its output; its return code (negative: the signal that ended it).

    The tool's end is its own exit, not the end of its output: a program it left running holds the pipe on,
    and ends with the script's process group, which the server ends with the script."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    ended_r, ended_w = os.pipe()

    def wait_tool():
        proc.wait()
        os.write(ended_w, b"x")

    waiter = threading.Thread(target=wait_tool, daemon=True)
    waiter.start()
    fd = proc.stdout.fileno()
    lines = LineLog(out)
    try:
        while True:
            ready, _, _ = select.select([fd, ended_r], [], [])
            # The end first: a program left running that writes without pause keeps the pipe readable.
            if ended_r in ready:
                drain(fd, lines)
                break
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            lines.add(chunk)
        waiter.join()
    finally:
        lines.close()
        proc.stdout.close()
        os.close(ended_r)
        os.close(ended_w)
    return proc.returncode


def package_names(output, product):
    """The packages of the product in the output folder: the regular files whose names end with
    "<product>.zpk", as the server takes them."""
    if not os.path.isdir(output):
        return []
    suffix = product + ".zpk"
    return sorted(n for n in os.listdir(output) if n.endswith(suffix) and os.path.isfile(os.path.join(output, n)))


def clear_packages(output, product):
    """Removes the packages an earlier run left, so that the build offers only what its own run wrote."""
    for name in package_names(output, product):
        try:
            os.remove(os.path.join(output, name))
        except OSError as e:
            raise BuildError("无法删除上次构建的出包文件 output/%s: %s" % (name, e.strerror))


def build(data, out):
    options, file_changes, manifest, product = check_input(data)
    log(out, "产品: %s" % product)
    for name, change in sorted(file_changes.items()):
        log(out, "携带组件%s的变更, 忽略文件%d个" % (name, len(change.get("ignoredFiles", []))))
    cmd = [tool_name(), "build", "-b", product] + options
    output = os.path.join(manifest, "output")
    clear_packages(output, product)
    log(out, "执行: %s" % " ".join(cmd))
    code = run_tool(cmd, manifest, out)
    if code < 0:
        raise BuildError("构建工具执行失败, 被signal %d结束" % -code)
    if code != 0:
        raise BuildError("构建工具执行失败, 退出码%d" % code)
    packages = package_names(output, product)
    if not packages:
        raise BuildError("构建工具执行成功, 但未生成出包文件 output/*%s.zpk" % product)
    if not os.path.isfile(os.path.join(output, "package.lock")):
        raise BuildError("构建后未找到 output/package.lock")
    log(out, "出包成功: %s" % packages[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("-i", required=True)
    parser.add_argument("-o", required=True)
    args = parser.parse_args()
    with open(args.o, "a", encoding="utf-8") as out:
        try:
            with open(args.i, encoding="utf-8") as f:
                data = json.load(f)
            build(data, out)
        except (BuildError, OSError, ValueError) as e:
            log(out, "出包失败: %s" % e)
            print(str(e), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
