#pragma once

namespace ds {

// Local date-times are converted by the C library, which, while TZ is unset, reads the zone file
// again on every conversion. Naming the zone file once (TZ=":/etc/localtime") lets it keep it.
// Call at program start, before any thread converts a date.
void cacheLocalTimeZone();

} // namespace ds
