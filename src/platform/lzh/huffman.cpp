/*
 * Builds code lengths from frequencies with a min-heap, caps them at 16 while keeping the code
 * complete, and turns the lengths into canonical codes.
 */
#include "platform/lzh/huffman.h"

#include <algorithm>
#include <array>
#include <queue>
#include <vector>

namespace lzh {

int MakeCodeLengths(int n, const std::uint32_t* freq, std::uint8_t* len) {
  std::fill(len, len + n, 0);
  std::vector<int> used;
  for (int i = 0; i < n; ++i)
    if (freq[i]) used.push_back(i);
  if (used.size() < 2) return used.empty() ? 0 : used.front();

  // Build the tree: nodes 0..n-1 are leaves, the rest inner nodes.
  struct Node { std::uint64_t weight; int id; };
  auto greater = [](const Node& a, const Node& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.id > b.id;
  };
  // Equal weights pop the lower id first; 64-bit weights keep summed frequencies from wrapping.
  std::priority_queue<Node, std::vector<Node>, decltype(greater)> heap(greater);
  std::vector<int> parent(2 * n, -1);
  for (int s : used) heap.push({freq[s], s});
  int next = n;
  while (heap.size() > 1) {
    Node a = heap.top(); heap.pop();
    Node b = heap.top(); heap.pop();
    parent[a.id] = next;
    parent[b.id] = next;
    heap.push({a.weight + b.weight, next});
    ++next;
  }
  std::vector<int> depth(next, 0);
  // Inner nodes get higher ids than their children and the root, next-1, has depth 0, so this
  // downward pass meets each parent first; frequencies 5,1,1 give lengths 1,2,2.
  for (int id = next - 2; id >= 0; --id)
    if (parent[id] >= 0) depth[id] = depth[parent[id]] + 1;

  // Limit the lengths to 16 keeping the code complete.
  std::array<int, kMaxCodeLen + 1> count{};
  for (int s : used) ++count[std::min(depth[s], kMaxCodeLen)];
  std::uint64_t kraft = 0;
  for (int i = 1; i <= kMaxCodeLen; ++i) kraft += std::uint64_t(count[i]) << (kMaxCodeLen - i);
  // The Kraft sum is scaled by 2^16; each round drops one length-16 code and splits a shorter leaf
  // into two one level down, lowering the sum by exactly 1.
  while (kraft > (1u << kMaxCodeLen)) {
    --count[kMaxCodeLen];
    for (int i = kMaxCodeLen - 1; i > 0; --i) {
      if (count[i]) {
        --count[i];
        count[i + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The rarest symbols get the longest codes.
  std::stable_sort(used.begin(), used.end(),
                   [&](int a, int b) { return freq[a] < freq[b]; });
  std::size_t k = 0;
  for (int l = kMaxCodeLen; l > 0; --l)
    for (int c = 0; c < count[l]; ++c) len[used[k++]] = static_cast<std::uint8_t>(l);
  return -1;
}

void MakeCanonicalCodes(int n, const std::uint8_t* len, std::uint16_t* code) {
  std::array<std::uint32_t, kMaxCodeLen + 2> start{};
  std::array<int, kMaxCodeLen + 1> count{};
  for (int i = 0; i < n; ++i) ++count[len[i]];
  start[1] = 0;
  // Each length starts where the shorter ones end, doubled: lengths 1,2,2 give codes 0, 10 and 11.
  for (int i = 1; i <= kMaxCodeLen; ++i) start[i + 1] = (start[i] + count[i]) << 1;
  for (int i = 0; i < n; ++i)
    code[i] = len[i] ? static_cast<std::uint16_t>(start[len[i]]++) : 0;
}

}  // namespace lzh
