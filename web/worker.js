// Converts a whole file off the page's thread: the file is read by slices
// (two at a time at most), so memory stays bounded however big it is, and the converted bytes gather in a
// Blob, which the browser may keep on disk. The page ends a conversion by
// terminating the worker.
//
// in:  {file, settings (Uint8Array or null), options, sliceSize}
// out: {type: 'progress', done, total}, then {type: 'done', blob, seconds}
//      or {type: 'error', message}
import { loadHanzen } from './hanzen.js';

const ready = loadHanzen();
// Converted pieces are folded into the Blob once this many bytes gathered.
const FOLD = 32 << 20;

self.onmessage = async ({ data }) => {
  const { file, settings, options } = data;
  const sliceSize = data.sliceSize || (8 << 20);
  let stream;
  try {
    const hz = await ready;
    const started = performance.now();
    stream = hz.convertStream(settings, options);
    let blob = new Blob([]);
    let parts = [];
    let gathered = 0;
    const keep = (bytes) => {
      if (bytes.length === 0) return;
      parts.push(bytes);
      gathered += bytes.length;
      if (gathered >= FOLD) {
        blob = new Blob([blob, ...parts]);
        parts = [];
        gathered = 0;
      }
    };
    // the next slice is read while this one converts: reading a file goes
    // through the browser's process and takes about half as long again
    const read = (at) => (at < file.size ? file.slice(at, at + sliceSize).arrayBuffer() : null);
    let next = read(0);
    for (let at = 0; next; at += sliceSize) {
      const piece = new Uint8Array(await next);
      next = read(at + sliceSize);
      keep(stream.push(piece));
      self.postMessage({ type: 'progress', done: Math.min(at + sliceSize, file.size), total: file.size });
    }
    keep(stream.finish());
    blob = new Blob([blob, ...parts], { type: file.type || 'text/csv' });
    self.postMessage({ type: 'done', blob, seconds: (performance.now() - started) / 1000 });
  } catch (e) {
    self.postMessage({ type: 'error', message: String(e && e.message || e) });
  } finally {
    if (stream) stream.close();
  }
};
