/*
 * Reads local time through one atomic function pointer, which can be swapped while other threads
 * read.
 */
#include "common/local_time.h"

#include <atomic>

namespace {

void platformLocalTime(SYSTEMTIME& time) { GetLocalTime(&time); }

// Read by the announcement workers too.
std::atomic<LocalTimeSource> localTimeSource{platformLocalTime};

}  // namespace

void readLocalTime(SYSTEMTIME& time) { localTimeSource.load()(time); }

void setLocalTimeSource(LocalTimeSource source)
{
    // Null is never stored, because readLocalTime calls the pointer unchecked.
    localTimeSource.store(source ? source : platformLocalTime);
}
