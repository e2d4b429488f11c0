// The worker of browsers: reads a File or Blob itself, synchronously, a
// slice at a time; other inputs through its caller.
import { blobInput } from './blob-input.js';
import { serve } from './worker-core.js';

serve({ onMessage: (handle) => self.addEventListener('message', (event) => handle(event.data)),
  postMessage: (m, t) => self.postMessage(m, t) }, ({ blob, stream }, { onRead } = {}) => blobInput(blob, { stream, onRead }));
