// What every timed repeat starts from: a full collection, then one turn of the
// event loop. The host runs the finalizers a collection queues from a later
// turn of the loop (Node.js 20 defers them); a loop that never yields would
// carry every dead instance's native memory, still reported to V8, into the
// repeats after it, which slows the collections of every runner alike. A build
// tool merging maps yields between its batches.
export async function settle() {
  globalThis.gc();
  await new Promise((resolve) => setImmediate(resolve));
}
