// The choice of a page: always-banners one by one, then weighted draws packed into the 816-pixel
// strip; a page ends when nothing unshown fits or the draws run out.
#include "ui/advert_manager.h"

#include <algorithm>

namespace {

// A page is a handful of draws; a generator that keeps hitting banners
// that are marked or too wide gets this many before the page is closed
// with what it holds.
constexpr int kDrawsPerBanner = 64;

} // namespace

std::vector<const TBanner *> TAdvertManager::ChooseBanners()
{
    if (alwaysPosition_ < int32_t(always_.size()))
        return ChooseAlwaysBanner();
    if (weighted_.empty()) {
        alwaysPosition_ = 0;
        return {};
    }
    return ChooseWeightedBanners();
}

std::vector<const TBanner *> TAdvertManager::ChooseAlwaysBanner()
{
    ++alwaysPosition_;
    const auto next = std::find_if(always_.begin(), always_.end(), [](const auto &banner) { return !banner->shown; });
    if (next == always_.end())
        return {};
    (*next)->shown = true;
    return {next->get()};
}

// Weighted banners are drawn one by one until the page is filled beyond
// kPageFullWidth or every banner has been shown in this cycle. A banner
// that does not fit into the rest of the strip counts as a miss; once the
// misses reach the number of banners still unshown, the cycle starts over
// with the banners of this page marked.
std::vector<const TBanner *> TAdvertManager::ChooseWeightedBanners()
{
    const int32_t n = int32_t(weighted_.size());
    if (shownCount_ >= n)
        StartNewCycle({});
    std::vector<const TBanner *> chosen;
    pageWidth_ = 0;
    int32_t misses = 0;
    int draws = 0;
    while (pageWidth_ <= kPageFullWidth && shownCount_ != n) {
        if (!AnyUnmarkedFits()) {
            StartNewCycle(chosen);
            if (!AnyUnmarkedFits())
                break;
        }
        const int index = DrawUnmarked(draws);
        if (index < 0)
            break;
        TBanner &banner = *weighted_[size_t(index)];
        const bool fits = banner.width + pageWidth_ <= kStripWidth;
        if (!fits) {
            ++misses;
        } else {
            ++shownCount_;
            misses = 0;
            banner.shown = true;
            chosen.push_back(&banner);
            pageWidth_ += banner.width;
        }
        if ((fits && shownCount_ == n) || misses >= n - shownCount_)
            StartNewCycle(chosen);
    }
    return chosen;
}

bool TAdvertManager::AnyUnmarkedFits() const
{
    return std::any_of(weighted_.begin(), weighted_.end(), [this](const auto &banner) {
        return !banner->shown && banner->width + pageWidth_ <= kStripWidth;
    });
}

void TAdvertManager::StartNewCycle(const std::vector<const TBanner *> &chosen)
{
    for (const auto &banner : weighted_)
        banner->shown = std::find(chosen.begin(), chosen.end(), banner.get()) != chosen.end();
    shownCount_ = int32_t(chosen.size());
}

// -1 once the page has had its share of draws.
int TAdvertManager::DrawUnmarked(int &draws)
{
    const int limit = kDrawsPerBanner * int(weighted_.size());
    while (draws++ < limit) {
        const int index = DrawWeighted();
        if (!weighted_[size_t(index)]->shown)
            return index;
    }
    return -1;
}

// Running sums of the weights; the first banner whose sum reaches a number
// drawn from 1 to the total. Weights are positive, so every banner can be
// drawn and the total is no more than kMaxBanners times the largest weight.
int TAdvertManager::DrawWeighted()
{
    int64_t total = 0;
    for (const auto &banner : weighted_)
        total += banner->PicFreq;
    const int64_t r = total > 0 ? int64_t(random_()) % total + 1 : 0;
    int64_t sum = 0;
    for (size_t i = 0; i < weighted_.size(); ++i) {
        sum += weighted_[i]->PicFreq;
        if (sum >= r)
            return int(i);
    }
    return 0;
}
