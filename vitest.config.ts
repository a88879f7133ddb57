import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["frontend/**/*.test.{ts,tsx}", "tests/sim/**/*.test.ts", "tests/unit/**/*.test.ts"],
    environment: "node",
    passWithNoTests: true,
  },
});
