/* A library that a test preloads into a program (LD_PRELOAD) to move its wall clock: the time of day
 * reads ZEPHRIN_TEST_WALL_CLOCK_OFFSET_SECONDS later (earlier when negative), so a test sees the
 * bridge service a day on without waiting a day. The monotonic clocks, which time-outs and timers
 * use, keep real time.
 *
 * It asks the kernel directly and never looks a symbol up or allocates: it runs inside programs built
 * with AddressSanitizer, whose start-up reads the clock before its allocator is ready. Stateless
 * apart from the offset, read once; safe from any thread. Built without sanitizers, as the programs
 * it is preloaded into (lpstat among them) have none. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

/* The offset in seconds; 0 when the variable is missing or not a whole number. */
static long wallClockOffset(void) {
    /* Every thread that reads it first computes the same value, so the race is harmless. */
    static volatile long offset;
    static volatile int known;
    if (!known) {
        const char* text = getenv("ZEPHRIN_TEST_WALL_CLOCK_OFFSET_SECONDS");
        char* end = NULL;
        const long value = text != NULL ? strtol(text, &end, 10) : 0;
        offset = text != NULL && end != text && *end == '\0' ? value : 0;
        known = 1;
    }
    return offset;
}

int clock_gettime(clockid_t clock, struct timespec* time) {
    const long result = syscall(SYS_clock_gettime, clock, time);
    if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) time->tv_sec += wallClockOffset();
    return (int)result;
}

int gettimeofday(struct timeval* restrict time, void* restrict zone) {
    (void)zone;
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
    return 0;
}

time_t time(time_t* result) {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return (time_t)-1;
    if (result != NULL) *result = now.tv_sec;
    return now.tv_sec;
}
