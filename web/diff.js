// Which characters of a field the conversion changed: a longest common
// subsequence of the characters before and after; the characters of "after"
// outside it are the changed ones. Fields longer than LIMIT characters are
// marked whole when they differ (the table is quadratic).
const LIMIT = 400;

// [{text, changed}] runs of the after text.
export function changedRuns(before, after) {
  const a = Array.from(before), b = Array.from(after);
  if (before === after) return b.length ? [{ text: after, changed: false }] : [];
  if (a.length > LIMIT || b.length > LIMIT) return [{ text: after, changed: true }];
  // lengths[i][j]: common subsequence of a[i..] and b[j..]
  const w = b.length + 1;
  const lengths = new Uint16Array((a.length + 1) * w);
  for (let i = a.length - 1; i >= 0; i--) {
    for (let j = b.length - 1; j >= 0; j--) {
      lengths[i * w + j] = a[i] === b[j] ? lengths[(i + 1) * w + j + 1] + 1
        : Math.max(lengths[(i + 1) * w + j], lengths[i * w + j + 1]);
    }
  }
  const runs = [];
  const add = (ch, changed) => {
    const last = runs[runs.length - 1];
    if (last && last.changed === changed) last.text += ch;
    else runs.push({ text: ch, changed });
  };
  let i = 0, j = 0;
  while (j < b.length) {
    if (i < a.length && a[i] === b[j]) {
      add(b[j], false);
      i++;
      j++;
    } else if (i < a.length && lengths[(i + 1) * w + j] >= lengths[i * w + j + 1]) {
      i++;
    } else {
      add(b[j], true);
      j++;
    }
  }
  return runs;
}
