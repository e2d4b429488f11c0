// The worker of browsers: reads a File or Blob itself, synchronously, a
// slice at a time; other inputs through its caller. A fixed copy goes into
// a file of the origin's private file system where it can (output.js).
import { blobInput } from './blob-input.js';
import { openOutput } from './output.js';
import { serve } from './worker-core.js';

serve({ onMessage: (handle) => self.addEventListener('message', (event) => handle(event.data)),
  postMessage: (m, t) => self.postMessage(m, t) },
({ blob, stream }, { onRead } = {}) => blobInput(blob, { stream, onRead }), openOutput);
