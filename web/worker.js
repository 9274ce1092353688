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

// Gathers the output in a Blob, folding the pieces in as they add up.
class BlobSink {
  constructor(type) {
    this.type = type;
    this.blob = new Blob([]);
    this.parts = [];
    this.gathered = 0;
    this.size = 0;
  }

  async write(bytes) {
    this.parts.push(bytes);
    this.gathered += bytes.length;
    this.size += bytes.length;
    if (this.gathered >= FOLD) this.fold();
  }

  fold() {
    this.blob = new Blob([this.blob, ...this.parts], { type: this.type });
    this.parts = [];
    this.gathered = 0;
  }

  async close() {
    this.fold();
    return { blob: this.blob, size: this.size };
  }

  async abort() {}
}

// Writes the output into the picked file; the browser puts it in place only
// at close, so an abort leaves the file as it was.
class FileSink {
  constructor(handle, writable) {
    this.name = handle.name;
    this.writable = writable;
    this.size = 0;
  }

  async write(bytes) {
    this.size += bytes.length;
    await this.writable.write(bytes);
  }

  async close() {
    await this.writable.close();
    return { name: this.name, size: this.size };
  }

  async abort() {
    await this.writable.abort();
  }
}

let cancelled = false;
let sink;

self.onmessage = async ({ data }) => {
  if (data.type === 'cancel') {
    cancelled = true;
    if (sink) await sink.abort().catch(() => {});
    return;
  }
  const { file, settings, options, handle } = data;
  const sliceSize = data.sliceSize || (8 << 20);
  let stream;
  try {
    const hz = await ready;
    const started = performance.now();
    stream = hz.convertStream(settings, options);
    sink = handle ? new FileSink(handle, await handle.createWritable()) : new BlobSink(file.type || 'text/csv');
    const keep = async (bytes) => {
      if (bytes.length) await sink.write(bytes);
    };
    // the next slice is read while this one converts: reading a file goes
    // through the browser's process and takes about half as long again
    const read = (at) => (at < file.size ? file.slice(at, at + sliceSize).arrayBuffer() : null);
    let next = read(0);
    for (let at = 0; next && !cancelled; at += sliceSize) {
      const piece = new Uint8Array(await next);
      next = read(at + sliceSize);
      await keep(stream.push(piece));
      self.postMessage({ type: 'progress', done: Math.min(at + sliceSize, file.size), total: file.size });
    }
    if (cancelled) return;
    await keep(stream.finish());
    const result = await sink.close();
    self.postMessage({ type: 'done', ...result, seconds: (performance.now() - started) / 1000 });
  } catch (e) {
    if (sink) await sink.abort().catch(() => {});
    if (!cancelled) self.postMessage({ type: 'error', message: String(e && e.message || e) });
  } finally {
    if (stream) stream.close();
  }
};
