// Which board glowctl runs on, from the device tree's board alias.
#include "glowctl/board.h"

#include "glowctl/sys.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct board_row {
    const char *name;
    board_kind kind;
};
const board_row kBoards[] = {
    {"rt2200ach", BOARD_RT2200ACH},       {"rt8100ac", BOARD_RT8100AC},         {"rt8110_4g", BOARD_RT8110_4G},
    {"rt8110_4g_h1", BOARD_RT8110_4G_H1}, {"rt8110_4g_h2", BOARD_RT8110_4G_H2}, {"rt8110_4g_h3", BOARD_RT8110_4G_H3},
};

}  // namespace

bool monitor_board(board_kind k) { return k == BOARD_RT8110_4G_H2 || k == BOARD_RT8110_4G_H3; }

board_kind board_probe(char (&board)[32])
{
    board[0] = '\0';
    char path[512];
    if (!glow_path(path, sizeof path, "/sys/firmware/devicetree/base/board_name_alias")) return BOARD_OTHER;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "Failed to open board_name_alias: %s\n", strerror(errno));
    } else {
        char buf[32] = {};
        ssize_t n = read(fd, buf, 31);
        close(fd);
        if (n < 0) {
            fprintf(stderr, "Error reading from file\n");
        } else if (n == 0) {
            fprintf(stderr, "File is empty\n");
        } else {
            if (buf[n - 1] == '\n') buf[n - 1] = '\0';
            memcpy(board, buf, sizeof board);
        }
    }
    board_kind kind = BOARD_OTHER;
    for (const board_row &b : kBoards)
        if (strcmp(board, b.name) == 0) kind = b.kind;
    return kind;
}
