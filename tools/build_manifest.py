#!/usr/bin/env python3
"""Builds the firmware package of the current product of a manifest checkout.

Usage: build_manifest.py -i <input.json> -o <log file>

The input names the build options, the manifest checkout and the carried component changes. Every
step is written to the log; on failure the last log line says why and the exit code is not zero.
Working copies are only read, never stashed, reset or rewritten.
"""
import argparse
import glob
import json
import os
import subprocess
import sys

FLAGS = {"-q", "-z", "-sc", "-bt"}
# Seconds the build tool's "-v" may take.
PROBE_TIMEOUT = 5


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


def build(data, out):
    options, file_changes, manifest, product = check_input(data)
    log(out, "产品: %s" % product)
    for name, change in sorted(file_changes.items()):
        log(out, "携带组件%s的变更, 忽略文件%d个" % (name, len(change.get("ignoredFiles", []))))
    cmd = [tool_name(), "build", "-b", product] + options
    log(out, "执行: %s" % " ".join(cmd))
    # Bytes, decoded line by line with replacement: the tool's output is no data of ours, and one byte that is
    # no UTF-8 must neither fail the build nor lose its lines.
    proc = subprocess.Popen(cmd, cwd=manifest, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for line in proc.stdout:
        log(out, line.decode("utf-8", errors="replace"))
    proc.stdout.close()
    proc.wait()
    if proc.returncode < 0:
        raise BuildError("构建工具执行失败, 被signal %d结束" % -proc.returncode)
    if proc.returncode != 0:
        raise BuildError("构建工具执行失败, 退出码%d" % proc.returncode)
    output = os.path.join(manifest, "output")
    packages = glob.glob(os.path.join(glob.escape(output), "*" + glob.escape(product) + ".zpk"))
    if not packages:
        raise BuildError("构建后未找到出包文件 output/*%s.zpk" % product)
    if not os.path.isfile(os.path.join(output, "package.lock")):
        raise BuildError("构建后未找到 output/package.lock")
    log(out, "出包成功: %s" % os.path.basename(sorted(packages)[0]))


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
