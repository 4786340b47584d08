# Stripped size limits of what ships, in KiB (1024 bytes), per target
# architecture. The size report fails the build when one is exceeded. They
# leave room for the code that is still to come, not for waste: lower one
# when a program shrinks for good.
#
#   program       aarch64  armhf
set(RT_SIZE_BUDGETS
    uplinkd       150      110
    glowctl       100      70
    meshwatch     64       48
    logtune       24       16
    hostaddr      16       12
    hostcall.so   160      110
)
