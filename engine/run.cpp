// The run driver: pairs the directory lists, runs the comparison and the actions for each
// pair, and writes the log file blocks and the compare report.
#include "engine/run.h"

RunState run_state;
