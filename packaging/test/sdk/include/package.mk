# The steps of an OpenWrt package build that run the feed's own defines:
# make prepare, configure, compile, install. PKG_BUILD_DIR comes from the
# command line; packages are not assembled.
PKG_INSTALL_DIR:=$(PKG_BUILD_DIR)/ipkg-install
BuildPackage=

Build/Configure=$(call Build/Configure/Default)
Build/Compile=$(call Build/Compile/Default)
Build/Install=$(call Build/Install/Default)

.PHONY: prepare configure compile install
prepare: ; $(Build/Prepare)
configure: ; $(Build/Configure)
compile: ; $(Build/Compile)
install: ; $(Build/Install)
