import { defineConfig } from 'vitest/config';

// The real-window part of the module screen benchmark (needs the C++ build).
export default defineConfig({
  test: { include: ['bench/module/fenetre.bench.ts'], environment: 'node', testTimeout: 600_000, hookTimeout: 120_000 },
});
