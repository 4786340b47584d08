// The library's exported data objects.
#include "hostcall/include/hostcall.h"

char mqtt_device_model[32];
unsigned char scaning_run_flag;
