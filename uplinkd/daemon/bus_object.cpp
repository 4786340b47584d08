#include "uplinkd/daemon/bus_object.h"

#include <pthread.h>
#include <unistd.h>

#include "platform/bus/object.h"
#include "uplinkd/agent/report.h"
#include "uplinkd/agent/status_file.h"
#include "uplinkd/log/agent_log.h"
#include "uplinkd/port/device_api.h"

namespace {

int m_status(const bus_arg *, bus_reply *reply)
{
    report_status s;
    agent_status_snapshot(s);
    report_status_build(reply, s, report_clock_now());
    return BUS_STATUS_OK;
}

int m_ports(const bus_arg *, bus_reply *reply)
{
    report_ports p;
    lldp_dev_ports_report(p);
    report_ports_build(reply, p);
    return BUS_STATUS_OK;
}

// Methods run one at a time on the bus thread: one copy serves them all.
report_passes g_passes;

int m_passes(const bus_arg *, bus_reply *reply)
{
    agent_status_passes(g_passes);
    report_passes_build(reply, g_passes, report_clock_now());
    return BUS_STATUS_OK;
}

const bus_method kMethods[] = {
    {"status", nullptr, 0, m_status},
    {"ports", nullptr, 0, m_ports},
    {"passes", nullptr, 0, m_passes},
};
const bus_object kObject = {"uplinkd", kMethods, 3};

void *serve(void *)
{
    bool told = false;
    for (;;) {
        void *bus = bus_connect(nullptr);
        if (bus && bus_add(bus, &kObject) == 0) {
            if (told) agent_log(LOG_NOTICE, "ubus object uplinkd back");
            told = false;
            bus_run(bus);
        }
        bus_free(bus);
        if (!told) agent_log(LOG_WARNING, "ubus object uplinkd: no bus, retrying");
        told = true;
        sleep(5);
    }
    return nullptr;
}

}  // namespace

bool uplinkd_bus_start()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t tid;
    const bool ok = pthread_create(&tid, &attr, serve, nullptr) == 0;
    pthread_attr_destroy(&attr);
    return ok;
}
