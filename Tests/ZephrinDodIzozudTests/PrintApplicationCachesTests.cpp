/*
 * Tests two caches of the print application. BridgeTicketValidationCache is keyed by a canonical
 * text built from queue, capability fingerprint, document format and the requested and applied
 * options; it expires entries 300 seconds after createdAt and keeps at most ten, evicting the
 * least recently stored or hit. BridgeQualityCapabilitySnapshotCache builds a queue's capability
 * snapshot through a supplied function and serves it for 600 seconds. When a forced refresh
 * changes the fingerprint, it drops that queue's entries from the validation cache it shares. The
 * tests drive time by setting the clock directly.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeQualityCapabilitySnapshotCache.hpp"
#include "ZephrinDodIzozud/Application/PrintApplication/BridgeTicketValidationCache.hpp"

#include <gtest/gtest.h>

namespace zephrin {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::system_clock::time_point;

// A fixed start instant, so that every age below is an exact offset from it.
const TimePoint start = TimePoint(std::chrono::seconds(1'700'000'000));

// Both the requested paper_size and the applied cups_options.PageSize take paperSize, so each
// paper size yields a distinct key.
BridgeTicketValidationCacheKey keyOf(const std::string& queue, const std::string& paperSize,
                                     const std::string& documentFormat = "image/jpeg", const std::string& fingerprint = "sha256:f") {
    return BridgeTicketValidationCacheKey::make(queue, fingerprint, documentFormat, {{"paper_size", paperSize}},
                                                {{"cups_options.PageSize", paperSize}});
}

// Only the refresh paper size and createdAt are set; the cache measures an entry's age from
// createdAt.
CachedBridgeTicketValidation entryAt(TimePoint createdAt, const std::string& paperSize = "A4") {
    CachedBridgeTicketValidation entry;
    entry.refreshInput.paperSize = paperSize;
    entry.createdAt = createdAt;
    return entry;
}

TEST(BridgeTicketValidationCacheKeyTest, CanonicalKeyHoldsEveryInputSortedAndTheDocumentFormat) {
    const BridgeTicketValidationCacheKey key = keyOf("Office", "A4");
    EXPECT_EQ(key.queueName, "Office");
    // Each input appears as name=value on its own line, sorted by name, with requested. and
    // applied. prefixes, so any change to an input changes the text.
    EXPECT_EQ(key.canonicalKey,
              "applied.cups_options.PageSize=A4\ncapability.fingerprint=sha256:f\ndocument_format=image/jpeg\nqueue=Office\n"
              "requested.paper_size=A4");
    // CUPS judges a ticket per document format: a JPEG validation never answers for a PDF.
    EXPECT_NE(keyOf("Office", "A4", "image/jpeg"), keyOf("Office", "A4", "application/pdf"));
    // A different capability fingerprint also gives a different key.
    EXPECT_NE(keyOf("Office", "A4", "image/jpeg", "sha256:f"), keyOf("Office", "A4", "image/jpeg", "sha256:g"));
}

TEST(BridgeTicketValidationCacheTest, AnEntryIsReusedUpToItsAgeLimitAndRemovedAfter) {
    BridgeTicketValidationCache cache;
    cache.store(entryAt(start), keyOf("Office", "A4"));
    // 300 seconds after creation still counts as fresh.
    EXPECT_TRUE(cache.cachedValue(keyOf("Office", "A4"), start + 300s).has_value());
    // Another document format misses even at the creation instant.
    EXPECT_FALSE(cache.cachedValue(keyOf("Office", "A4", "application/pdf"), start).has_value());
    // At 301 seconds the entry has expired.
    EXPECT_FALSE(cache.cachedValue(keyOf("Office", "A4"), start + 301s).has_value());
    EXPECT_EQ(cache.count(), 0u);
    // The expired lookup removed the entry, so asking again at its creation time still misses.
    EXPECT_FALSE(cache.cachedValue(keyOf("Office", "A4"), start).has_value());
}

// Ten entries fill the cache. The hit on size0 moves it to the most recent end, so storing size10
// evicts size1, the oldest entry left untouched.
TEST(BridgeTicketValidationCacheTest, TheEleventhEntryEvictsTheLeastRecentlyStoredOrHit) {
    BridgeTicketValidationCache cache;
    for (int i = 0; i < 10; ++i) cache.store(entryAt(start), keyOf("Office", "size" + std::to_string(i)));
    ASSERT_TRUE(cache.cachedValue(keyOf("Office", "size0"), start).has_value());   // size0 is now the most recent
    cache.store(entryAt(start), keyOf("Office", "size10"));
    EXPECT_EQ(cache.count(), 10u);
    EXPECT_TRUE(cache.cachedValue(keyOf("Office", "size0"), start).has_value());
    EXPECT_FALSE(cache.cachedValue(keyOf("Office", "size1"), start).has_value());
    // Storing an equal key again replaces the entry instead of adding one.
    cache.store(entryAt(start + 1s), keyOf("Office", "size10"));
    EXPECT_EQ(cache.count(), 10u);
    // The newer createdAt shows the stored entry was overwritten in place.
    EXPECT_EQ(cache.cachedValue(keyOf("Office", "size10"), start + 1s)->createdAt, start + 1s);
}

// At 301 s, Office's old entry (created at 0) has expired, A4 (200 s) and A5 (250 s) are fresh,
// and Lab's entry has also expired but belongs to another queue.
TEST(BridgeTicketValidationCacheTest, ValidEntriesOfOneQueueDropItsExpiredOnesOnly) {
    BridgeTicketValidationCache cache;
    cache.store(entryAt(start, "old"), keyOf("Office", "old"));
    cache.store(entryAt(start, "stale"), keyOf("Lab", "stale"));
    cache.store(entryAt(start + 200s, "A4"), keyOf("Office", "A4"));
    cache.store(entryAt(start + 250s, "A5"), keyOf("Office", "A5"));
    // This hit makes A4 more recent than A5, which fixes the order checked below.
    ASSERT_TRUE(cache.cachedValue(keyOf("Office", "A4"), start + 301s).has_value());

    const auto valid = cache.validEntries("Office", start + 301s);
    ASSERT_EQ(valid.size(), 2u);
    EXPECT_EQ(valid[0].second.refreshInput.paperSize, "A5");   // least recently used first
    EXPECT_EQ(valid[1].second.refreshInput.paperSize, "A4");
    // validEntries removes only the asked queue's expired entries. Lab's entry, though past its
    // age, stays until it is looked up.
    EXPECT_EQ(cache.count(), 3u);   // Office's expired entry is gone, Lab's stays
    cache.invalidate("Office");
    EXPECT_EQ(cache.count(), 1u);
    // Asked at its creation instant, Lab's entry is fresh, showing that invalidate removed only
    // Office's entries.
    EXPECT_TRUE(cache.cachedValue(keyOf("Lab", "stale"), start).has_value());
}

// A capability snapshot cache over driver options the test changes, on a clock the test moves.
struct SnapshotCacheFixture {
    TimePoint now = start;
    std::map<std::string, PrintQualityOptionDefinitions> options{
        {"Office", {{"PageSize", {"PageSize", {}, {}, {"A4", "Letter"}, {}, {}, "A4"}}}},
        {"Lab", {{"PageSize", {"PageSize", {}, {}, {"4x6"}, {}, {}, "4x6"}}}}};
    // Counts calls to the build function per queue, which tells a rebuild apart from a served
    // snapshot.
    std::map<std::string, int> builds;
    std::shared_ptr<BridgeTicketValidationCache> validations = std::make_shared<BridgeTicketValidationCache>();
    // The clock and build lambdas capture this, so the fixture must stay where it was constructed;
    // a copy would still read the original's fields.
    BridgeQualityCapabilitySnapshotCache cache{[this] { return now; },
                                               [this](const std::string& queue) {
                                                   ++builds[queue];
                                                   return options[queue];
                                               },
                                               validations};
};

// At exactly 600 s the snapshot is still a hit. Half a second later it is rebuilt as a miss with a
// new createdAt and no previous fingerprint.
TEST(BridgeQualityCapabilitySnapshotCacheTest, ServesASnapshotFor600SecondsThenRebuildsIt) {
    SnapshotCacheFixture fixture;
    const auto miss = fixture.cache.printerCapabilitySnapshot("Office", false);
    EXPECT_EQ(miss.cacheStatus, "miss");
    EXPECT_EQ(miss.previousFingerprint, std::nullopt);
    EXPECT_EQ(miss.snapshot.queueName, "Office");
    EXPECT_EQ(miss.snapshot.capability.source, "cups-ppd-options");
    EXPECT_EQ(miss.expiresAt, start + 600s);

    fixture.now = start + 600s;
    const auto hit = fixture.cache.printerCapabilitySnapshot("Office", false);
    EXPECT_EQ(hit.cacheStatus, "hit");
    EXPECT_EQ(hit.createdAt, start);
    EXPECT_EQ(hit.previousFingerprint, hit.fingerprint);
    EXPECT_EQ(fixture.builds["Office"], 1);

    fixture.now = start + 600500ms;
    const auto rebuilt = fixture.cache.printerCapabilitySnapshot("Office", false);
    EXPECT_EQ(rebuilt.cacheStatus, "miss");
    EXPECT_EQ(rebuilt.previousFingerprint, std::nullopt);
    EXPECT_EQ(rebuilt.createdAt, fixture.now);
    EXPECT_EQ(fixture.builds["Office"], 2);
}

TEST(BridgeQualityCapabilitySnapshotCacheTest, AForcedRefreshDropsValidationsOnlyWhenTheCapabilityChanged) {
    SnapshotCacheFixture fixture;
    // A forced refresh with nothing cached reports status refresh and has no previous fingerprint.
    const auto refreshWithoutEntry = fixture.cache.printerCapabilitySnapshot("Office", true);
    EXPECT_EQ(refreshWithoutEntry.cacheStatus, "refresh");
    EXPECT_EQ(refreshWithoutEntry.previousFingerprint, std::nullopt);

    fixture.validations->store(entryAt(start), keyOf("Office", "A4"));
    fixture.validations->store(entryAt(start), keyOf("Lab", "4x6"));
    // Caches Lab's snapshot at start, so the end of the test can show it was left alone.
    const auto lab = fixture.cache.printerCapabilitySnapshot("Lab", false);

    const auto same = fixture.cache.printerCapabilitySnapshot("Office", true);
    EXPECT_EQ(same.previousFingerprint, same.fingerprint);
    // Unchanged options give the same fingerprint, so both stored validations survive the refresh.
    EXPECT_EQ(fixture.validations->count(), 2u);

    // Adding a driver option changes the capability and therefore the fingerprint.
    fixture.options["Office"]["MediaType"] = {"MediaType", {}, {}, {"Plain", "Glossy"}, {}, {}, "Plain"};
    fixture.now = start + 10s;
    const auto changed = fixture.cache.printerCapabilitySnapshot("Office", true);
    EXPECT_EQ(changed.previousFingerprint, same.fingerprint);
    EXPECT_NE(changed.fingerprint, same.fingerprint);
    // Only Office's validation is dropped; Lab's stays.
    EXPECT_EQ(fixture.validations->count(), 1u);
    EXPECT_TRUE(fixture.validations->cachedValue(keyOf("Lab", "4x6"), fixture.now).has_value());

    // A refresh replaces only the snapshot of the queue it was asked for.
    const auto labAgain = fixture.cache.printerCapabilitySnapshot("Lab", false);
    EXPECT_EQ(labAgain.cacheStatus, "hit");
    EXPECT_EQ(labAgain.snapshot, lab.snapshot);
    EXPECT_EQ(labAgain.createdAt, start);
    EXPECT_EQ(fixture.builds["Lab"], 1);
}

TEST(BridgeQualityCapabilitySnapshotCacheTest, AForcedRefreshOfAStaleEntryHasNoPreviousFingerprint) {
    SnapshotCacheFixture fixture;
    fixture.cache.printerCapabilitySnapshot("Office", false);
    fixture.validations->store(entryAt(start), keyOf("Office", "A4"));
    // The options are emptied and the clock moves past 600 s. The forced refresh then has no live
    // entry to compare against, so it reports no previous fingerprint and keeps the validation
    // although the capability changed.
    fixture.options["Office"].clear();
    fixture.now = start + 601s;
    const auto refreshed = fixture.cache.printerCapabilitySnapshot("Office", true);
    EXPECT_EQ(refreshed.previousFingerprint, std::nullopt);
    EXPECT_EQ(fixture.validations->count(), 1u);
    // A queue without readable options is cached like any other.
    EXPECT_FALSE(refreshed.snapshot.capability.hasDriverOptions());
    fixture.now = start + 700s;
    // 700 s is 99 s after the refreshed snapshot was built, well inside its 600-second life.
    EXPECT_EQ(fixture.cache.printerCapabilitySnapshot("Office", false).cacheStatus, "hit");
}

} // namespace
} // namespace zephrin
