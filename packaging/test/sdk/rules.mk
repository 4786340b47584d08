# The part of an OpenWrt tree's rules.mk that the feed's Makefile uses, on
# this machine: host tools stand in for the target's, / for the staging
# directory. Settings (CONFIG_*) come from the make command line.
INCLUDE_DIR:=$(TOPDIR)/include
qstrip=$(strip $(subst ",,$(1)))
ARCH:=$(shell uname -m)
TARGET_CROSS:=
TARGET_CC:=gcc
TARGET_CXX:=g++
TARGET_AR:=gcc-ar
TARGET_NM:=gcc-nm
TARGET_RANLIB:=gcc-ranlib
# An image's flags with PIE (PKG_ASLR_PIE_REGULAR), as far as the host
# compiler knows them.
TARGET_CFLAGS:=-Os -pipe -fno-caller-saves -fno-plt -fPIC -fstack-protector -D_FORTIFY_SOURCE=1
TARGET_CXXFLAGS:=$(TARGET_CFLAGS)
TARGET_LDFLAGS:=-Wl,-z,now -Wl,-z,relro
STAGING_DIR:=/
TOOLCHAIN_ROOT_DIR:=/
NINJA:=ninja
