// Repeated timings of one side of a benchmark: the minimum, median and maximum of the runs; the
// quantiles of other figures taken as often (ratios of samples taken side by side).
#pragma once

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

class BenchTimes {
public:
    void Add(double seconds) { m_Seconds.push_back(seconds); }
    bool Empty() const { return m_Seconds.empty(); }
    double Min() const { return *std::min_element(m_Seconds.begin(), m_Seconds.end()); }
    double Max() const { return *std::max_element(m_Seconds.begin(), m_Seconds.end()); }
    double Median() const
    {
        std::vector<double> sorted = m_Seconds;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

private:
    std::vector<double> m_Seconds;
};

// The value a share of the values lies below, between the two nearest when none does exactly.
inline double Quantile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const double at = share * double(values.size() - 1);
    const size_t below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// Seconds taken by one call of the function.
template <class F> double TimeOnce(F&& run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of processor time the calling thread spent in one call of the function. On a loaded
// machine the time other processes take the core in between is left out (not what they leave in
// the caches), which wall time would add to whichever sample they happen to interrupt.
template <class F> double ThreadTimeOnce(F&& run)
{
    timespec start, end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    run();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
}
