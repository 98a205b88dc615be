import { Circle, Rectangle, type Shape } from './shapes';

const describe = async (shapes: readonly Shape[]): Promise<string[]> =>
  shapes.map((shape) => `${shape.kind}: ${shape.area().toFixed(2)}`);

async function main(): Promise<void> {
  const shapes: Shape[] = [new Circle(1.5), new Rectangle(2, 3.25)];
  for (const line of await describe(shapes)) {
    console.log(line);
  }
}

void main();
