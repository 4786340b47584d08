#!/usr/bin/env python3
"""The feed builds the way an OpenWrt SDK builds it.

Runs the feed's Makefile over packaging/test/sdk, which gives it what an
OpenWrt tree does (rules.mk, package.mk and cmake.mk's configure options,
CMAKE_STRIP=: among them) with host tools, and checks:
- an image with uplinkd and no ONT key is refused before anything is
  configured, unless the development key is chosen;
- with a key, the tree configures and builds as the SDK does it (Ninja,
  in-source, the feed's options), the size report strips with the strip the
  feed passes, and uplinkd --version names the deployment key by its
  fingerprint, never by the key;
- with cmake.mk's CMAKE_STRIP=: alone and budgets on, the size report
  gives unstripped sizes and does not fail the build.

usage: sdk_build_test.py SOURCE_DIR SCRATCH_DIR
"""
import hashlib
import os
import shutil
import subprocess
import sys

KEY = "5c0ffee0" * 8
DEV_KEY_HEADER = "#define UPLINKD_KEY_IS_DEVELOPMENT 1"
SHIPPED = ["uplinkd", "hostcall.so", "glowctl", "meshwatch", "logtune", "hostaddr"]


def run(argv, cwd=None):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return p.returncode, p.stdout


def main():
    source, scratch = sys.argv[1:3]
    feed = os.path.join(source, "packaging", "openwrt", "ontgw")
    sdk = os.path.join(source, "packaging", "test", "sdk")
    build = os.path.join(scratch, "ontgw-1.0.0")
    problems = []

    def make(steps, **config):
        argv = ["make", "-s", f"TOPDIR={sdk}", f"PKG_BUILD_DIR={build}",
                # This machine has no libubus; the SDK build uses it.
                "EXTRA_TEST_OPTIONS=-DGLOWCTL_BUS=host"]
        argv += [f"{k}={v}" for k, v in config.items()] + steps
        return run(argv, cwd=feed)

    # (what, settings, configured, text in the output, development key built in)
    cases = [
        ("uplinkd without a key", {"CONFIG_PACKAGE_uplinkd": "y"}, False,
         "uplinkd: no ONT key set", None),
        ("uplinkd on the development key, chosen",
         {"CONFIG_PACKAGE_uplinkd": "y", "CONFIG_UPLINKD_DEVELOPMENT_KEY": "y"}, True,
         "uplinkd's ONT key: development key", True),
        ("uplinkd with a key", {"CONFIG_PACKAGE_uplinkd": "y", "CONFIG_UPLINKD_SECRET_KEY": f'"{KEY}"'}, True,
         "uplinkd's ONT key: deployment key", False),
    ]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    for what, config, configured, text, dev in cases:
        shutil.rmtree(build, ignore_errors=True)
        rc, out = make(["prepare", "configure"], **config)
        if (rc == 0) != configured:
            problems.append(f"{what}: configure exit status {rc}\n{out}")
            continue
        if text not in out:
            problems.append(f"{what}: no '{text}' in\n{out}")
        header = os.path.join(build, "generated", "uplinkd_key.h")
        if not configured:
            if os.path.exists(os.path.join(build, "CMakeCache.txt")):
                problems.append(f"{what}: refused, yet CMake ran")
        elif not os.path.exists(header) or (DEV_KEY_HEADER in open(header).read()) != dev:
            problems.append(f"{what}: the key header does not say development key = {dev}")

    # The last case's tree: build it as the SDK does.
    rc, out = make(["compile"])
    if rc != 0:
        problems.append(f"build with the SDK's options failed:\n{out[-4000:]}")
    for name in SHIPPED:
        if f"-- stripped size {name}: " not in out:
            problems.append(f"no stripped size of {name} with the feed's strip")

    if rc == 0:
        rc, out = run([os.path.join(build, "bin", "uplinkd"), "--version"])
        fingerprint = hashlib.sha256(KEY.encode()).hexdigest()[:16]
        expected = f"uplinkd 1.0.0\nONT key: deployment key, SHA-256 fingerprint {fingerprint}\n"
        if rc != 0 or out != expected:
            problems.append(f"uplinkd --version: status {rc}, printed {out!r}, expected {expected!r}")

        # cmake.mk's own strip, budgets on: measured unstripped, not failed.
        rc, out = run(["cmake", "-DCMAKE_STRIP=:", "-DSIZE_BUDGETS=ON", build])
        if rc == 0:
            rc, out = run(["ninja", "-C", build, "size_report"])
        if rc != 0:
            problems.append(f"size report with CMAKE_STRIP=: failed the build:\n{out[-3000:]}")
        for name in SHIPPED:
            if f"-- unstripped size {name}: " not in out:
                problems.append(f"no unstripped size of {name} with CMAKE_STRIP=:")

    for p in problems:
        print(p)
    if not problems:
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
