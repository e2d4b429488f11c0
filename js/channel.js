// The shared memory between a dump's caller and its worker, where
// SharedArrayBuffer exists (Node.js, and pages that are cross-origin
// isolated). Through it the worker, which runs the engine synchronously,
// waits for bytes that the caller reads asynchronously (a Blob, bytes, a
// stream), and for room to send more of the dump than the caller has taken.
//
// control, an Int32Array over 16 bytes:
//   [kState]     kIdle; kAsked when the worker has posted a read; kAnswered
//                when the caller has put the bytes in data
//   [kCount]     the answer: bytes put in data, 0 at the end, -1 on an error
//   [kInFlight]  pieces of the dump posted and not yet taken by the caller
export const kState = 0;
export const kCount = 1;
export const kInFlight = 2;
export const kIdle = 0;
export const kAsked = 1;
export const kAnswered = 2;
// Pieces of at most 4 MiB, so at most 16 MiB of the dump wait to be taken.
export const kMaxInFlight = 4;
// The largest read the engine makes.
export const kDataSize = 4 << 20;

/** Whether there is shared memory: whether a worker can wait for bytes. */
export function hasSharedMemory() {
  return typeof SharedArrayBuffer === 'function' && !(typeof crossOriginIsolated === 'boolean' && !crossOriginIsolated);
}

/** The shared memory for one dump, or null where there is none. */
export function makeChannel(forReads) {
  if (!hasSharedMemory()) return null;
  return {
    control: new Int32Array(new SharedArrayBuffer(16)),
    data: forReads ? new SharedArrayBuffer(kDataSize) : null,
  };
}
