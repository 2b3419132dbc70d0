-- The demo's table and procedure (scripts/demo runs this file through zelsql).
CREATE TABLE demo_items (id INT PRIMARY KEY, name VARCHAR(20), price DECIMAL(8,2));
DELIMITER //
CREATE PROCEDURE demo_total(IN below DECIMAL(8,2), OUT total DECIMAL(10,2))
BEGIN
  SELECT SUM(price) INTO total FROM demo_items WHERE price < below;
END //
DELIMITER ;
