#include "converter/import3d/CTriStripper.h"

#include <algorithm>

CTriStripper::CTriStripper(int vertexCount, const std::vector<int>& triangles)
    : m_VertexCount(vertexCount), m_TriangleCount(static_cast<int>(triangles.size() / 3)), m_Input(triangles)
{
}

// Every edge a -> b is linked with the first earlier open edge b -> a; an edge without a partner
// is opened. An edge found stays open, so a third triangle on the same edge links to the first.
// The open edges are kept per start vertex in the order they were opened, a few each: the same
// answer as a scan of all open edges in that order.
void CTriStripper::BuildAdjacency()
{
    m_Triangles.assign(m_TriangleCount, Triangle());
    for (int t = 0; t < m_TriangleCount; ++t)
        for (int i = 0; i < 3; ++i)
            m_Triangles[t].Edges[i].Start = m_Input[3 * t + i];
    // Room for every edge that starts at a vertex: open[first[a] .. first[a] + opened[a]).
    std::vector<int> first(static_cast<size_t>(m_VertexCount) + 1, 0);
    for (int t = 0; t < 3 * m_TriangleCount; ++t)
        ++first[m_Input[t] + 1];
    for (int v = 0; v < m_VertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<int> opened(m_VertexCount, 0);
    std::vector<int> open(static_cast<size_t>(m_TriangleCount) * 3); // edge numbers, 3 * t + i
    for (int t = 0; t < m_TriangleCount; ++t) {
        for (int i = 0; i < 3; ++i) {
            const int a = m_Input[3 * t + i];
            const int b = m_Input[3 * t + (i + 1) % 3];
            int found = -1;
            for (int k = first[b]; k < first[b] + opened[b] && found < 0; ++k) {
                const int edge = open[k];
                if (m_Input[edge / 3 * 3 + (edge % 3 + 1) % 3] == a)
                    found = edge;
            }
            if (found < 0) {
                open[first[a] + opened[a]++] = 3 * t + i;
                continue;
            }
            const int other = found / 3, otherEdge = found % 3;
            Edge& mine = m_Triangles[t].Edges[i];
            mine.Neighbour = other;
            mine.NeighbourEdge = otherEdge;
            Edge& theirs = m_Triangles[other].Edges[otherEdge];
            theirs.Neighbour = t;
            theirs.NeighbourEdge = i;
        }
    }
}

// Grows the strip that starts with edge startEdge of a free triangle: each step crosses the
// edge between the last two vertices emitted, which alternates between the edges before and
// after the entry edge, and emits the far corner of the triangle across it.
void CTriStripper::Grow(int triangle, int startEdge, int maxStripLength, Candidate& out)
{
    out.Vertices.clear();
    out.Triangles.clear();
    const Triangle& first = m_Triangles[triangle];
    out.Vertices.push_back(first.Edges[startEdge].Start);
    out.Vertices.push_back(first.Edges[(startEdge + 1) % 3].Start);
    m_Triangles[triangle].Taken = true;
    out.Triangles.push_back(triangle);
    out.Vertices.push_back(first.Edges[(startEdge + 2) % 3].Start);
    int current = triangle, cross = (startEdge + 1) % 3;
    bool before = true;
    while (static_cast<int>(out.Vertices.size()) < maxStripLength) {
        const Edge& edge = m_Triangles[current].Edges[cross];
        const int next = edge.Neighbour;
        if (next < 0 || m_Triangles[next].Taken || m_Triangles[next].Done)
            break;
        const int entry = edge.NeighbourEdge;
        m_Triangles[next].Taken = true;
        out.Triangles.push_back(next);
        out.Vertices.push_back(m_Triangles[next].Edges[(entry + 2) % 3].Start);
        current = next;
        cross = before ? (entry + 2) % 3 : (entry + 1) % 3;
        before = !before;
    }
    for (int t : out.Triangles)
        m_Triangles[t].Taken = false;
}

float CTriStripper::Score(const std::vector<int>& vertices)
{
    if (vertices.empty())
        return 0.0f;
    if (++m_Generation == 0) {
        std::fill(m_TrialGeneration.begin(), m_TrialGeneration.end(), 0u);
        m_Generation = 1;
    }
    long long pushes = m_Pushes;
    int hits = 0;
    for (int v : vertices) {
        const long long last = m_TrialGeneration[v] == m_Generation ? m_TrialPush[v] : m_LastPush[v];
        if (m_CacheSize > 0 && last > 0 && last > pushes - m_CacheSize) {
            ++hits;
            continue;
        }
        m_TrialPush[v] = ++pushes;
        m_TrialGeneration[v] = m_Generation;
    }
    return static_cast<float>(hits) / static_cast<float>(vertices.size());
}

void CTriStripper::Feed(const std::vector<int>& vertices)
{
    for (int v : vertices) {
        const long long last = m_LastPush[v];
        if (m_CacheSize > 0 && last > 0 && last > m_Pushes - m_CacheSize)
            continue;
        m_LastPush[v] = ++m_Pushes;
    }
}

namespace {

// The candidates' length bounds in a max tree, so that a pass finds the next candidate that could
// still beat the best without visiting the others.
class BoundTree {
public:
    explicit BoundTree(const std::vector<int>& bounds)
    {
        while (m_Leaves < bounds.size())
            m_Leaves *= 2;
        m_Max.assign(2 * m_Leaves, 0);
        std::copy(bounds.begin(), bounds.end(), m_Max.begin() + static_cast<long>(m_Leaves));
        for (size_t node = m_Leaves - 1; node > 0; --node)
            m_Max[node] = std::max(m_Max[2 * node], m_Max[2 * node + 1]);
    }

    void Set(size_t index, int bound)
    {
        size_t node = m_Leaves + index;
        m_Max[node] = bound;
        for (node /= 2; node > 0; node /= 2)
            m_Max[node] = std::max(m_Max[2 * node], m_Max[2 * node + 1]);
    }

    // The first index from `from` on whose bound is above `floor`, or -1.
    long FirstAbove(size_t from, int floor) const
    {
        if (from >= m_Leaves)
            return -1;
        size_t node = m_Leaves + from;
        // Up while neither this node nor anything right of it within its parent qualifies.
        while (m_Max[node] <= floor) {
            while (node & 1) {
                node /= 2;
                if (node == 0)
                    return -1;
            }
            ++node;
        }
        while (node < m_Leaves)
            node = m_Max[2 * node] > floor ? 2 * node : 2 * node + 1;
        return static_cast<long>(node - m_Leaves);
    }

private:
    size_t m_Leaves = 1;
    std::vector<int> m_Max;
};

} // namespace

// A walk is a path through states (triangle, edge to cross, which side comes next), each with at
// most one successor. It never enters a triangle twice, so it is no longer than the distinct
// states ahead of its start: the count up to the path's end or, on a loop, the loop's length.
std::vector<int> CTriStripper::WalkBounds(int maxStripLength) const
{
    const int stateCount = m_TriangleCount * 6;
    auto next = [&](int state) {
        const int triangle = state / 6, cross = state / 2 % 3;
        const bool before = state % 2 != 0;
        const Edge& edge = m_Triangles[triangle].Edges[cross];
        if (edge.Neighbour < 0)
            return -1;
        const int entry = edge.NeighbourEdge;
        const int onward = before ? (entry + 2) % 3 : (entry + 1) % 3;
        return (edge.Neighbour * 3 + onward) * 2 + (before ? 0 : 1);
    };
    std::vector<int> ahead(stateCount, 0); // 0 unknown, -1 on the path being followed
    std::vector<int> path;
    for (int start = 0; start < stateCount; ++start) {
        path.clear();
        int state = start;
        while (state >= 0 && ahead[state] == 0) {
            ahead[state] = -1;
            path.push_back(state);
            state = next(state);
        }
        int known = state < 0 ? 0 : ahead[state];
        size_t rest = path.size();
        if (known < 0) {
            // The path came round to a state of its own: that state and all after it form a loop.
            const size_t loop = static_cast<size_t>(std::find(path.begin(), path.end(), state) - path.begin());
            known = static_cast<int>(path.size() - loop);
            for (size_t i = loop; i < path.size(); ++i)
                ahead[path[i]] = known;
            rest = loop;
        }
        while (rest > 0) {
            known = known < stateCount ? known + 1 : known;
            ahead[path[--rest]] = known;
        }
    }
    // Candidate (t, e) starts in state (t, edge e + 1, before); its length counts vertices.
    std::vector<int> bounds(static_cast<size_t>(m_TriangleCount) * 3);
    for (int t = 0; t < m_TriangleCount; ++t)
        for (int e = 0; e < 3; ++e) {
            const long long vertices = 2LL + ahead[(t * 3 + (e + 1) % 3) * 2 + 1];
            bounds[3 * t + e] = static_cast<int>(std::max(3LL, std::min<long long>(vertices, maxStripLength)));
        }
    return bounds;
}

bool CTriStripper::Build(int cacheSize, bool join, int maxStripLength)
{
    if (m_TriangleCount < 1)
        return false;
    m_CacheSize = cacheSize;
    m_Pushes = 0;
    m_LastPush.assign(m_VertexCount, 0);
    m_TrialPush.assign(m_VertexCount, 0);
    m_TrialGeneration.assign(m_VertexCount, 0);
    m_Generation = 0;
    BuildAdjacency();

    // Each pass takes, in candidate order, a candidate that is longer than the best so far and
    // scores no worse. A candidate only gets shorter as triangles are done, so the length it had
    // when last grown (or its walk bound) is an upper bound: candidates whose bound cannot beat
    // the best are passed over without growing them, and no candidate's strip is kept.
    BoundTree bounds(WalkBounds(maxStripLength));
    Candidate candidate, chosen;
    std::vector<int> output;
    int remaining = m_TriangleCount;
    while (remaining > 0) {
        long best = -1;
        float bestScore = 0.0f;
        int bestLength = 0;
        for (long c = bounds.FirstAbove(0, 0); c >= 0; c = bounds.FirstAbove(static_cast<size_t>(c) + 1, bestLength)) {
            Grow(static_cast<int>(c / 3), static_cast<int>(c % 3), maxStripLength, candidate);
            const int length = static_cast<int>(candidate.Vertices.size());
            bounds.Set(static_cast<size_t>(c), length);
            if (length <= bestLength)
                continue;
            const float score = Score(candidate.Vertices);
            if (score >= bestScore) {
                best = c;
                bestScore = score;
                bestLength = length;
                std::swap(chosen, candidate);
            }
        }
        if (best < 0)
            break;
        output.insert(output.end(), chosen.Vertices.begin(), chosen.Vertices.end());
        output.push_back(-1);
        for (int t : chosen.Triangles) {
            m_Triangles[t].Done = true;
            --remaining;
            for (int e = 0; e < 3; ++e)
                bounds.Set(static_cast<size_t>(3 * t + e), 0);
        }
        Feed(chosen.Vertices);
    }
    Renumber(output, join);
    return true;
}

void CTriStripper::Renumber(const std::vector<int>& output, bool join)
{
    std::vector<int> newNumber(m_VertexCount, -1);
    m_NewToOld.assign(static_cast<size_t>(m_TriangleCount) * 3, -1);
    int next = 0;
    auto number = [&](int v) {
        if (newNumber[v] < 0) {
            newNumber[v] = next;
            m_NewToOld[next++] = v;
        }
        return newNumber[v];
    };
    m_Indices.clear();
    const size_t end = output.empty() ? 0 : output.size() - 1; // without the final terminator
    if (!join) {
        for (size_t i = 0; i < end; ++i)
            m_Indices.push_back(output[i] < 0 ? -1 : number(output[i]));
        return;
    }
    bool afterTerminator = false;
    int previous = -1, stripLength = 0;
    for (size_t i = 0; i < end; ++i) {
        const int v = output[i];
        if (v < 0) {
            m_Indices.push_back(newNumber[previous]);
            if (stripLength % 2)
                m_Indices.push_back(newNumber[previous]);
            afterTerminator = true;
            stripLength = 0;
            continue;
        }
        if (afterTerminator)
            m_Indices.push_back(number(v));
        m_Indices.push_back(number(v));
        afterTerminator = false;
        previous = v;
        ++stripLength;
    }
}
