#!/usr/bin/env python3
"""The OpenWrt feed ships what `cmake --install` of the tree installs.

Stages an install of the build tree as the feed's build does (prefix /usr,
DESTDIR), then checks, from the feed's Makefile: every file a package
installs from the staged tree is there, every staged file goes into some
package, each conffile is installed by its own package, every file under
/etc/config is a conffile, init scripts are executable, and the feed's
version is the project's.

usage: feed_install_test.py BUILD_DIR FEED_MAKEFILE PROJECT_VERSION
"""
import os
import re
import subprocess
import sys
import tempfile


def packages(makefile):
    """{package: (installed paths, conffiles)} from the Makefile's defines."""
    result = {}
    block = None
    for line in makefile.splitlines():
        m = re.match(r"define Package/([\w.+-]+)/(install|conffiles)\s*$", line)
        if m:
            block = m.groups()
            result.setdefault(block[0], ([], []))
            continue
        if line.strip() == "endef":
            block = None
            continue
        if not block:
            continue
        name, kind = block
        if kind == "install":
            result[name][0].extend(re.findall(r"\$\(PKG_INSTALL_DIR\)(/\S+)", line))
        elif line.strip():
            result[name][1].append(line.strip())
    return result


def staged_files(root):
    files = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            full = os.path.join(dirpath, n)
            files["/" + os.path.relpath(full, root)] = full
    return files


def main():
    build, makefile_path, version = sys.argv[1:4]
    with open(makefile_path) as f:
        makefile = f.read()
    problems = []

    m = re.search(r"^PKG_VERSION:=(\S+)$", makefile, re.M)
    if not m or m.group(1) != version:
        problems.append(f"PKG_VERSION is {m.group(1) if m else 'missing'}, the project is {version}")

    built = re.findall(r"\$\(eval \$\(call BuildPackage,([\w.+-]+)\)\)", makefile)
    pkgs = packages(makefile)
    for name in built:
        if not pkgs.get(name, ([], []))[0]:
            problems.append(f"package {name} installs nothing from the staged tree")

    with tempfile.TemporaryDirectory(prefix="feed-stage-") as stage:
        env = dict(os.environ, DESTDIR=stage)
        subprocess.run(["cmake", "--install", build, "--prefix", "/usr"], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        staged = staged_files(stage)
        named = set()
        for name, (installed, conffiles) in pkgs.items():
            for path in installed:
                named.add(path)
                if path not in staged:
                    problems.append(f"{name}: {path} is not in the staged install")
                elif "/init.d/" in path and not os.access(staged[path], os.X_OK):
                    problems.append(f"{name}: {path} is not executable")
            for conf in conffiles:
                if conf not in installed:
                    problems.append(f"{name}: conffile {conf} is not one of its installed files")
            # An upgrade keeps what the user changed only in conffiles.
            for path in installed:
                if path.startswith("/etc/config/") and path not in conffiles:
                    problems.append(f"{name}: {path} is not listed as a conffile")
        for path in sorted(set(staged) - named):
            problems.append(f"{path} is installed by CMake but shipped by no package")

    for p in problems:
        print(p)
    print(f"{len(built)} packages, {len(staged)} staged files checked")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
